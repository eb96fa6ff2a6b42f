export { AboutPage } from './pages/AboutPage';
export { MusicWorkbenchPage } from './pages/MusicWorkbenchPage';
export { SettingsPage } from './pages/SettingsPage';
export { StoragePage } from './pages/StoragePage';
