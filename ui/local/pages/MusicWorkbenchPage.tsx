import { Tabs, Typography } from 'antd';
import { useTranslation } from 'react-i18next';
import { FavoritesTab } from './workbench/FavoritesTab';
import { LibraryTab } from './workbench/LibraryTab';
import { useAccountLists, useHotTracks, useLocalTracks } from './workbench/lists';
import { OnlineTab } from './workbench/OnlineTab';
import { PlaylistsTab } from './workbench/PlaylistsTab';
import { usePreparedPlay } from './workbench/preparedPlay';

/** The music workbench: folders and scans, local songs and favourites, online favourites, playlists, online search. */
export function MusicWorkbenchPage() {
  const { t } = useTranslation();
  // What more than one tab shows loads here, when the page opens; each tab keeps the rest.
  const local = useLocalTracks();
  const hot = useHotTracks();
  const account = useAccountLists();
  const preparing = usePreparedPlay();

  const tabs = [
    { key: 'library', label: t('music.tabLibrary'), children: <LibraryTab local={local} /> },
    {
      key: 'favorites',
      label: t('music.tabFavorites'),
      children: <FavoritesTab local={local} account={account} preparing={preparing} />,
    },
    {
      key: 'playlists',
      label: t('music.tabPlaylists'),
      children: <PlaylistsTab playlists={account.playlists} preparing={preparing} />,
    },
    {
      key: 'online',
      label: t('music.tabOnline'),
      children: <OnlineTab hot={hot} preparing={preparing} onFavorited={account.reloadFavorites} />,
    },
  ];

  return (
    <div style={{ maxWidth: 1100, margin: '0 auto' }} data-testid="music-workbench">
      <Typography.Title level={3} style={{ marginBottom: 4 }}>
        {t('music.title')}
      </Typography.Title>
      <Typography.Text type="secondary">{t('music.desc')}</Typography.Text>
      <Tabs style={{ marginTop: 12 }} items={tabs} data-testid="workbench-tabs" />
    </div>
  );
}
