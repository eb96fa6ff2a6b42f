export { HomePage } from './pages/HomePage';
/**
 * The music hall files artists by the pinyin of their names, and the table behind that
 * (pinyin-pro: some 300 KB of script that take tens of milliseconds to set up) would otherwise
 * load and run with this part's chunk at every start, which draws the home page. The page is
 * loaded on its own, with the table, when its route first opens.
 */
export const loadMusicHallPage = () => import('./pages/MusicHallPage').then((m) => ({ default: m.MusicHallPage }));
export { PublicPlaylistsPage } from './pages/PublicPlaylistsPage';
export { SearchPage } from './pages/SearchPage';
