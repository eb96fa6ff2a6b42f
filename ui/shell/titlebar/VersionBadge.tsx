import { useEffect, useState } from 'react';
import { useClient } from '../../player/api';

/** The program's version in the title bar; the update check takes this place later. */
export function VersionBadge() {
  const client = useClient();
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let active = true;
    client.plugins.appVersion().then(
      (v) => {
        if (active) setVersion(String(v));
      },
      (error: unknown) => console.warn('读取版本失败:', error),
    );
    return () => {
      active = false;
    };
  }, [client]);
  if (!version) return null;
  return <span className="version-badge">v{version}</span>;
}
