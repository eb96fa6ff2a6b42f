// The playlist page's dialogs, one file each.
export { AddSongsDialog } from './AddSongsDialog';
export { EditPlaylistDialog, type PlaylistInfo } from './EditPlaylistDialog';
export { ImportDialog } from './ImportDialog';
