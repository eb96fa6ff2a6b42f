export { AboutPage, MusicWorkbenchPage, SettingsPage, StoragePage } from './pages/Pages';
