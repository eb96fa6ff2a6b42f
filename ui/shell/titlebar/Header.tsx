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

/** The page-drawn title bar of the frameless window. */
export function Header() {
  const navigate = useNavigate();
  const loggedIn = useAuth((s) => s.accountState?.loggedIn === true);
  const openAuthModal = useAuth((s) => s.openAuthModal);
  const [accountOpen, setAccountOpen] = useState(false);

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
        <Tooltip title="账号">
          <Button
            type="text"
            aria-label="账号"
            className="header-icon-button"
            icon={<UserOutlined />}
            onClick={() => (loggedIn ? setAccountOpen(true) : openAuthModal())}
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
