export const resources = {
  'zh-CN': {
    translation: {
      nav: { home: '首页', music: '音乐', about: '关于' },
      music: {
        title: '音乐',
        desc: '管理本地曲库，在线歌曲会在点击播放时再准备正式音源。',
        tabLibrary: '本地曲库',
        tabFavorites: '我的收藏',
        tabPlaylists: '我的歌单',
        tabHistory: '播放历史',
        tabOnline: '在线音乐',
      },
      storage: {
        scanSkipped: '{{count}} 个项目无法读取，已跳过',
        scanSkippedMore: '另有 {{count}} 个',
      },
    },
  },
  'en-US': {
    translation: {
      nav: { home: 'Home', music: 'Music', about: 'About' },
      music: {
        title: 'Music',
        desc: 'Manage local music library. Online songs will prepare the audio source when you click play.',
        tabLibrary: 'Local Library',
        tabFavorites: 'Favorites',
        tabPlaylists: 'Playlists',
        tabHistory: 'Play History',
        tabOnline: 'Online Music',
      },
      storage: {
        scanSkipped_one: '{{count}} item could not be read and was skipped',
        scanSkipped_other: '{{count}} items could not be read and were skipped',
        scanSkippedMore: 'and {{count}} more',
      },
    },
  },
} as const;
