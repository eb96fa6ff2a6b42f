export { HomePage, MusicHallPage, PublicPlaylistsPage, SearchPage } from './pages/Pages';
