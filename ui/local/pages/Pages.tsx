import { useTranslation } from 'react-i18next';
import { PagePlaceholder } from '../../shared';

export function StoragePage() {
  return <PagePlaceholder title="本地和下载" />;
}

export function SettingsPage() {
  return <PagePlaceholder title="设置" />;
}

export function AboutPage() {
  return <PagePlaceholder title="关于" />;
}

/** The workbench's heading and tabs are the texts that follow the interface language. */
export function MusicWorkbenchPage() {
  const { t } = useTranslation();
  return (
    <PagePlaceholder title={t('music.title')}>
      {t('music.desc')}
      <span style={{ display: 'flex', gap: 12, marginTop: 12 }}>
        {(['tabLibrary', 'tabFavorites', 'tabPlaylists', 'tabOnline'] as const).map((key) => (
          <span key={key} data-testid="workbench-tab">
            {t(`music.${key}`)}
          </span>
        ))}
      </span>
    </PagePlaceholder>
  );
}
