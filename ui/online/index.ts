export { HomePage } from './pages/HomePage';
export { MusicHallPage } from './pages/MusicHallPage';
export { PublicPlaylistsPage } from './pages/PublicPlaylistsPage';
export { SearchPage } from './pages/SearchPage';
