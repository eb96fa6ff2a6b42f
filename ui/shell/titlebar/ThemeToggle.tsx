import { Button, Tooltip } from 'antd';
import { DesktopOutlined, MoonOutlined, SunOutlined } from '@ant-design/icons';
import { useTheme, type ThemeChoice } from '../../stores';

const LOOK: Record<ThemeChoice, { icon: React.ReactNode; label: string }> = {
  dark: { icon: <MoonOutlined />, label: '暗色主题' },
  light: { icon: <SunOutlined />, label: '亮色主题' },
  system: { icon: <DesktopOutlined />, label: '跟随系统' },
};

export function ThemeToggle() {
  const theme = useTheme((s) => s.theme);
  const toggle = useTheme((s) => s.toggleTheme);
  const look = LOOK[theme];
  return (
    <Tooltip title={look.label}>
      <Button
        type="text"
        aria-label={look.label}
        data-theme-choice={theme}
        className="header-icon-button"
        icon={look.icon}
        onClick={toggle}
      />
    </Tooltip>
  );
}
