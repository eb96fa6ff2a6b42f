import { useEffect, useMemo, useRef, useState } from 'react';
import { App as KitApp, ConfigProvider, Spin } from 'antd';
import zhCN from 'antd/locale/zh_CN';
import { createHashRouter, RouterProvider } from 'react-router-dom';
import { ClientProvider, type Client } from '../api';
import { StoresProvider, type AppStores } from '../stores';
import { AgreementDialog, PageErrorBoundary, readAgreementStatus, themeConfig, useAppliedTheme } from '../shell';
import { KIT_BUTTON, ServiceBaseContext } from '../shared';
import { routes } from './routes';

type AgreementStatus = 'loading' | 'pending' | 'accepted';

function Root({ client, stores }: { client: Client; stores: AppStores }) {
  const { resolved, accent } = useAppliedTheme();
  const [status, setStatus] = useState<AgreementStatus>('loading');
  const started = useRef(false);

  useEffect(() => {
    let active = true;
    readAgreementStatus(client.plugins.openStore).then((result) => {
      if (active) setStatus(result);
    });
    return () => {
      active = false;
    };
  }, [client]);

  useEffect(() => {
    if (status !== 'accepted' || started.current) return;
    started.current = true;
    void stores.auth.getState().load();
    void stores.history.getState().load();
  }, [status, stores]);

  const router = useMemo(() => (status === 'accepted' ? createHashRouter(routes) : null), [status]);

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
            <AgreementDialog onAccept={() => setStatus('accepted')} />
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

/** The page root: the client and the stores for everything below, then the agreement gate. */
export function App({
  client,
  stores,
  serviceBase = null,
}: {
  client: Client;
  stores: AppStores;
  serviceBase?: string | null;
}) {
  return (
    <ClientProvider client={client}>
      <StoresProvider stores={stores}>
        <ServiceBaseContext.Provider value={serviceBase}>
          <Root client={client} stores={stores} />
        </ServiceBaseContext.Provider>
      </StoresProvider>
    </ClientProvider>
  );
}
