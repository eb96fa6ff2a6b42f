import { useState } from 'react';
import { Button, Tooltip } from 'antd';
import { InfoCircleOutlined, SettingOutlined, UserOutlined } from '@ant-design/icons';
import { useNavigate } from 'react-router-dom';
import { OnceOpened } from '../../shared';
import { useAuth } from '../../stores';
import { AccountDialog } from '../dialogs/AccountDialog';
import { DragStrip } from './DragStrip';
import { HistoryButtons } from './HistoryButtons';
import { SearchBox } from './SearchBox';
import { ThemeToggle } from './ThemeToggle';
import { VersionBadge } from './VersionBadge';
import { WindowControls } from './WindowControls';

/**
 * The open state of a tooltip on a button that opens a dialog: shut while the dialog is open. The
 * tooltip's show delay starts when the pointer enters the button; on a slow machine it can run
 * out after the click has opened the dialog and before the pointer is seen to be over the
 * dialog, and the tooltip then comes up above it. The kit gives Escape to its topmost popup
 * only, so that first Escape would close the tooltip and leave the dialog covering the page.
 */
function useTooltipShutWhile(shut: boolean) {
  const [hovered, setHovered] = useState(false);
  return { open: hovered && !shut, onOpenChange: (open: boolean) => setHovered(open && !shut) };
}

/** The page-drawn title bar of the frameless window. */
export function Header() {
  const navigate = useNavigate();
  const loggedIn = useAuth((s) => s.accountState?.loggedIn === true);
  const openAuthModal = useAuth((s) => s.openAuthModal);
  const [accountOpen, setAccountOpen] = useState(false);
  const signInOpen = useAuth((s) => s.authModalOpen || s.loginModalOpen);
  const accountTip = useTooltipShutWhile(accountOpen || signInOpen);

  return (
    <header className="app-header">
      <div className="header-nav">
        <HistoryButtons />
        <SearchBox />
      </div>
      <DragStrip />
      <div className="header-actions">
        <VersionBadge />
        <ThemeToggle />
        <Tooltip title="关于">
          <Button
            type="text"
            aria-label="关于"
            className="header-icon-button"
            icon={<InfoCircleOutlined />}
            onClick={() => navigate('/about')}
          />
        </Tooltip>
        <Tooltip title="设置">
          <Button
            type="text"
            aria-label="设置"
            className="header-icon-button"
            icon={<SettingOutlined />}
            onClick={() => navigate('/settings')}
          />
        </Tooltip>
        <Tooltip title="账号" {...accountTip}>
          <Button
            type="text"
            aria-label="账号"
            className="header-icon-button"
            icon={<UserOutlined />}
            onClick={() => {
              accountTip.onOpenChange(false);
              if (loggedIn) setAccountOpen(true);
              else openAuthModal();
            }}
          />
        </Tooltip>
        <WindowControls />
      </div>
      <OnceOpened open={accountOpen}>
        <AccountDialog open={accountOpen} onClose={() => setAccountOpen(false)} />
      </OnceOpened>
    </header>
  );
}
