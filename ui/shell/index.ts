export { AppLayout } from './AppLayout';
export { PageErrorBoundary } from './PageErrorBoundary';
export { AgreementDialog, readAgreementStatus, SETTINGS_FILE } from './dialogs/AgreementDialog';
export {
  accentVariables,
  applyAccent,
  darkThemeConfig,
  isCssColor,
  lightThemeConfig,
  themeConfig,
  type ResolvedTheme,
} from './theme';
export { useAppliedTheme } from './useAppliedTheme';
export { searchPath } from './titlebar/SearchBox';
