export { FavoritesPage, HistoryPage, PlaylistPage } from './pages/Pages';
