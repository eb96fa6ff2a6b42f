import { lazy } from 'react';
import type { RouteObject } from 'react-router-dom';
import { AppLayout } from '../shell';

// Every screen is loaded on demand, one chunk per feature, so the start-up
// scripts hold only the frame.
const online = () => import('../online');
const mine = () => import('../mine');
const local = () => import('../local');

const HomePage = lazy(() => online().then((m) => ({ default: m.HomePage })));
// The music hall's chunk is its own (see online/index.ts): the start loads the home page alone.
const MusicHallPage = lazy(() => online().then((m) => m.loadMusicHallPage()));
const PublicPlaylistsPage = lazy(() => online().then((m) => ({ default: m.PublicPlaylistsPage })));
const SearchPage = lazy(() => online().then((m) => ({ default: m.SearchPage })));
const HistoryPage = lazy(() => mine().then((m) => ({ default: m.HistoryPage })));
const FavoritesPage = lazy(() => mine().then((m) => ({ default: m.FavoritesPage })));
const PlaylistPage = lazy(() => mine().then((m) => ({ default: m.PlaylistPage })));
const StoragePage = lazy(() => local().then((m) => ({ default: m.StoragePage })));
const MusicWorkbenchPage = lazy(() => local().then((m) => ({ default: m.MusicWorkbenchPage })));
const SettingsPage = lazy(() => local().then((m) => ({ default: m.SettingsPage })));
const AboutPage = lazy(() => local().then((m) => ({ default: m.AboutPage })));

export const routes: RouteObject[] = [
  {
    path: '/',
    element: <AppLayout />,
    children: [
      { index: true, element: <HomePage /> },
      { path: 'music-hall', element: <MusicHallPage /> },
      { path: 'public-playlists', element: <PublicPlaylistsPage /> },
      { path: 'search', element: <SearchPage /> },
      { path: 'history', element: <HistoryPage /> },
      { path: 'favorites', element: <FavoritesPage /> },
      { path: 'playlist/:id', element: <PlaylistPage /> },
      { path: 'storage', element: <StoragePage /> },
      { path: 'music', element: <MusicWorkbenchPage /> },
      { path: 'settings', element: <SettingsPage /> },
      { path: 'about', element: <AboutPage /> },
    ],
  },
];
