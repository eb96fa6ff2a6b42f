export { AppLayout } from './AppLayout';
export { PageErrorBoundary } from './PageErrorBoundary';
export { AgreementDialog, readAgreementStatus, SETTINGS_FILE } from './dialogs/AgreementDialog';
export { AGREEMENT_SECTIONS, type AgreementSection } from './dialogs/agreementText';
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
export { UpdateDialog, type UpdateDialogProps } from './update/UpdateDialog';
