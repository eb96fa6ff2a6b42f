import { Suspense } from 'react';
import { Spin } from 'antd';
import { Outlet, useLocation } from 'react-router-dom';
import { OnceOpened } from '../shared';
import { useAuth } from '../stores';
import { PlayerBar, usePlayerKeys } from '../player';
import { AuthDialog } from './dialogs/AuthDialog';
import { LoginDialog } from './dialogs/LoginDialog';
import { PageErrorBoundary } from './PageErrorBoundary';
import { Sidebar } from './sidebar/Sidebar';
import { Header } from './titlebar/Header';

/** Sidebar, title bar, the current page and the player bar. */
export function AppLayout() {
  const { pathname } = useLocation();
  usePlayerKeys();
  const loginOpen = useAuth((s) => s.loginModalOpen);
  const authOpen = useAuth((s) => s.authModalOpen);
  return (
    <div className="app-layout" data-testid="app-layout">
      <aside className="app-sidebar">
        <Sidebar />
      </aside>
      <div className="app-main">
        <Header />
        <main className="app-content">
          {/* Keyed by path, so an error on one page does not stay on the next. */}
          <PageErrorBoundary key={pathname}>
            <Suspense fallback={<Spin className="page-spinner" />}>
              <Outlet />
            </Suspense>
          </PageErrorBoundary>
        </main>
        <div className="player-bar-slot" data-testid="player-bar-slot">
          <PlayerBar />
        </div>
      </div>
      <OnceOpened open={loginOpen}>
        <LoginDialog />
      </OnceOpened>
      <OnceOpened open={authOpen}>
        <AuthDialog />
      </OnceOpened>
    </div>
  );
}
