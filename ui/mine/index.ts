export { FavoritesPage } from './pages/FavoritesPage';
export { HistoryPage } from './pages/HistoryPage';
export { PlaylistPage } from './pages/PlaylistPage';
