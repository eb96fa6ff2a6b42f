import { ConfigProvider, Typography } from 'antd';
import { BackendStatus } from './BackendStatus';

/** Placeholder root of the main window until the shell's screens exist. */
export function App() {
  return (
    <ConfigProvider>
      <main className="flex h-full flex-col items-center justify-center gap-4">
        <img src="/StoreLogo.png" width={50} height={50} alt="" />
        <Typography.Title level={1} style={{ margin: 0 }}>
          Quillora
        </Typography.Title>
        <BackendStatus />
      </main>
    </ConfigProvider>
  );
}
