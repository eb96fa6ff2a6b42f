export { chooseOne, type ChooseOptions } from './chooser';
export { Cover, COVER_FALLBACK, COVER_PLACEHOLDER } from './Cover';
export { EmptyState } from './EmptyState';
export { clockText, formatDuration, initialOf } from './format';
export { resolveServiceUrl } from './serviceUrl';
export { ServiceBaseContext, useServiceBase } from './serviceBase';
export { FALLBACK_LANGUAGE, LANGUAGE_KEY, resources, setupI18n, startLanguage, switchLanguage } from './i18n';
export { scrollParentOf, VirtualList } from './VirtualList';
export {
  PageHeading,
  SongAlbum,
  SongArtist,
  SongHead,
  SongPlay,
  SongPos,
  SongRow,
  SongText,
  SongTitle,
} from './SongParts';
export { copyText } from './clipboard';
export { KIT_BUTTON } from './kit';
export { OnceOpened } from './OnceOpened';
export { pressable } from './pressable';
export { AGREEMENT_NOTICE, AGREEMENT_SECTIONS, type AgreementSection } from './agreementText';
export { UpdateDialog, type UpdateDialogProps } from './update/UpdateDialog';
