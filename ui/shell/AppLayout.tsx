import { Suspense, useLayoutEffect, useRef } from 'react';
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
  const { pathname, search } = useLocation();
  const content = useRef<HTMLElement>(null);
  usePlayerKeys();
  // The content area is one scroller for every page: a page opens at its top, not at the place
  // the page before was scrolled to.
  useLayoutEffect(() => {
    const area = content.current;
    if (area) {
      area.scrollTop = 0;
      area.scrollLeft = 0;
    }
  }, [pathname, search]);
  const loginOpen = useAuth((s) => s.loginModalOpen);
  const authOpen = useAuth((s) => s.authModalOpen);
  return (
    <div className="app-layout" data-testid="app-layout">
      <aside className="app-sidebar">
        <Sidebar />
      </aside>
      <div className="app-main">
        <Header />
        <main className="app-content" ref={content}>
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
