import { useEffect, useMemo, useRef, useState } from 'react';
import { App as KitApp, ConfigProvider, Spin } from 'antd';
import zhCN from 'antd/locale/zh_CN';
import { createHashRouter, RouterProvider, type RouteObject } from 'react-router-dom';
import { ClientProvider, type Client } from '../api';
import { StoresProvider, type AppStores } from '../stores';
import { AgreementDialog, PageErrorBoundary, readAgreementStatus, themeConfig, useAppliedTheme } from '../shell';
import { KIT_BUTTON, ServiceBaseContext } from '../shared';
import { dropFirstScreen, rememberAgreement } from './firstScreen';
import { routes } from './routes';

type AgreementStatus = 'loading' | 'pending' | 'accepted';

export type RouterFactory = (routes: RouteObject[]) => Parameters<typeof RouterProvider>[0]['router'];

function webStorage(): Storage | null {
  try {
    return typeof window !== 'undefined' ? window.localStorage : null;
  } catch {
    return null;
  }
}

function Root({
  client,
  stores,
  agreement,
  firstScreen,
  makeRouter,
}: {
  client: Client;
  stores: AppStores;
  agreement?: Promise<'pending' | 'accepted'>;
  firstScreen: boolean;
  makeRouter: RouterFactory;
}) {
  const { resolved, accent } = useAppliedTheme();
  // Taking over the first screen, the layout is shown as the agreement was last time, until its
  // read tells otherwise.
  const [status, setStatus] = useState<AgreementStatus>(firstScreen ? 'accepted' : 'loading');
  const started = useRef(false);

  useEffect(() => {
    let active = true;
    (agreement ?? readAgreementStatus(client.plugins.openStore)).then((result) => {
      const storage = webStorage();
      if (storage) rememberAgreement(result, storage);
      if (active) setStatus(result);
    });
    return () => {
      active = false;
    };
  }, [client, agreement]);

  // The kit has put its own theme variables in by now (its insertion effects run first).
  useEffect(() => {
    dropFirstScreen(document);
  }, []);

  useEffect(() => {
    if (status !== 'accepted' || started.current) return;
    started.current = true;
    void stores.auth.getState().load();
    void stores.history.getState().load();
  }, [status, stores]);

  const router = useMemo(() => (status === 'accepted' ? makeRouter(routes) : null), [status, makeRouter]);

  return (
    <ConfigProvider locale={zhCN} theme={themeConfig(resolved, accent)} button={KIT_BUTTON}>
      <KitApp className="kit-app">
        {status === 'loading' && (
          <div
            style={{
              height: '100vh',
              display: 'flex',
              alignItems: 'center',
              justifyContent: 'center',
              background: 'var(--bg-primary)',
            }}
          >
            <Spin size="large" />
          </div>
        )}
        {status === 'pending' && (
          <PageErrorBoundary>
            <AgreementDialog
              onAccept={() => {
                const storage = webStorage();
                if (storage) rememberAgreement('accepted', storage);
                setStatus('accepted');
              }}
            />
          </PageErrorBoundary>
        )}
        {router && (
          <PageErrorBoundary>
            <RouterProvider router={router} />
          </PageErrorBoundary>
        )}
      </KitApp>
    </ConfigProvider>
  );
}

/**
 * The page root: the client and the stores for everything below, then the agreement gate.
 * `agreement` is the agreement's status when its read began before the first render (the page's
 * start does so, so that the read and the first render overlap); without it the root reads it.
 * `firstScreen` says that the first render takes over the layout drawn ahead of the scripts, and
 * `makeRouter` makes the router (the hash history in the page, the memory one in the build's render).
 */
export function App({
  client,
  stores,
  serviceBase = null,
  agreement,
  firstScreen = false,
  makeRouter = createHashRouter,
}: {
  client: Client;
  stores: AppStores;
  serviceBase?: string | null;
  agreement?: Promise<'pending' | 'accepted'>;
  firstScreen?: boolean;
  makeRouter?: RouterFactory;
}) {
  return (
    <ClientProvider client={client}>
      <StoresProvider stores={stores}>
        <ServiceBaseContext.Provider value={serviceBase}>
          <Root
            client={client}
            stores={stores}
            agreement={agreement}
            firstScreen={firstScreen}
            makeRouter={makeRouter}
          />
        </ServiceBaseContext.Provider>
      </StoresProvider>
    </ClientProvider>
  );
}
