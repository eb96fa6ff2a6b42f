export type View = 'local' | 'downloaded' | 'downloading';

export const CARD_TITLES: Record<View, string> = { local: '本地音乐', downloaded: '下载歌曲', downloading: '正在下载' };
/** The view the page opens on. */
export const FIRST_VIEW: View = 'downloaded';
