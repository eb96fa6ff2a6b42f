import { Component, type ReactNode, useEffect, useMemo, useRef, useState } from 'react';
import { BACKEND_EVENTS, type LyricsSync } from '../../api';
import { findCurrentLine, parseLrc } from './lrc';

const { lyricsSync } = BACKEND_EVENTS;
const LISTEN_RETRY_MS = 2000;
const SHOW_DELAYS_MS = [0, 500, 5000];

export interface DesktopLyricsDeps {
  /** Subscribes to the event; resolves to the function that ends the subscription. */
  listen(event: typeof lyricsSync, handler: (payload: LyricsSync) => void): Promise<() => void>;
  /** Asks the host to show this page's own window. */
  showWindow(): Promise<unknown>;
}

interface LyricsState {
  lyric: string | null;
  currentTime: number;
  title: string;
  artist: string;
  connected: boolean;
}

const INITIAL: LyricsState = { lyric: null, currentTime: 0, title: '', artist: '', connected: false };

export function applyLyricsSync(state: LyricsState, payload: LyricsSync): LyricsState {
  const next = { ...state, connected: true };
  if (payload.lyric !== undefined) next.lyric = payload.lyric;
  if (payload.currentTime !== undefined) next.currentTime = payload.currentTime;
  if (payload.trackTitle) {
    next.title = payload.trackTitle;
    next.artist = payload.artistName ?? '';
  }
  return next;
}

function useLyricsSync(deps: DesktopLyricsDeps): LyricsState {
  const [state, setState] = useState(INITIAL);

  useEffect(() => {
    const timers = SHOW_DELAYS_MS.map((ms) =>
      setTimeout(() => {
        deps.showWindow().catch(() => undefined);
      }, ms),
    );
    console.info('[desktop-lyrics] 独立入口加载完成');
    return () => timers.forEach(clearTimeout);
  }, [deps]);

  useEffect(() => {
    let stopped = false;
    let unlisten: (() => void) | null = null;
    let retry: ReturnType<typeof setTimeout> | null = null;
    const subscribe = () => {
      deps
        .listen(lyricsSync, (payload) => setState((s) => applyLyricsSync(s, payload)))
        .then(
          (stop) => {
            if (stopped) stop();
            else {
              unlisten = stop;
              console.info('[desktop-lyrics] 事件监听已建立');
            }
          },
          (error) => {
            if (stopped) return;
            console.warn('[desktop-lyrics] 监听建立失败，2s 后重试:', error);
            retry = setTimeout(subscribe, LISTEN_RETRY_MS);
          },
        );
    };
    subscribe();
    return () => {
      stopped = true;
      if (retry !== null) clearTimeout(retry);
      unlisten?.();
    };
  }, [deps]);

  return state;
}

function LyricsBody({ state }: { state: LyricsState }) {
  const lines = useMemo(() => parseLrc(state.lyric).lines, [state.lyric]);
  const current = findCurrentLine(lines, state.currentTime);
  const rows = useRef<Array<HTMLDivElement | null>>([]);

  useEffect(() => {
    if (current >= 0) rows.current[current]?.scrollIntoView?.({ block: 'center', behavior: 'smooth' });
  }, [current]);

  if (lines.length === 0) {
    return <div className="desktop-lyrics-empty">{state.lyric !== null ? '歌词解析中...' : '暂无歌词'}</div>;
  }
  return (
    <>
      {lines.map((line, i) => (
        <div
          key={`${i}-${line.time}`}
          ref={(el) => {
            rows.current[i] = el;
          }}
          className={`desktop-lyrics-line ${i === current ? 'is-current' : i < current ? 'is-past' : 'is-future'}`}
        >
          {line.text || '\u00a0'}
        </div>
      ))}
    </>
  );
}

function DesktopLyrics({ deps }: { deps: DesktopLyricsDeps }) {
  const state = useLyricsSync(deps);
  return (
    <div className="desktop-lyrics" data-tauri-drag-region>
      {!state.connected && <div className="desktop-lyrics-waiting">等待连接...</div>}
      <div className="desktop-lyrics-header">
        <div className="desktop-lyrics-title">{state.title || '未选择歌曲'}</div>
        {state.artist && <div className="desktop-lyrics-artist">{state.artist}</div>}
      </div>
      <div className="desktop-lyrics-body">
        <LyricsBody state={state} />
      </div>
    </div>
  );
}

class LyricsErrorBoundary extends Component<{ children: ReactNode }, { error: Error | null }> {
  state = { error: null as Error | null };
  static getDerivedStateFromError(error: Error) {
    return { error };
  }
  componentDidCatch(error: Error) {
    console.error('[desktop-lyrics] 渲染错误:', error);
  }
  render() {
    if (this.state.error) {
      return (
        <div className="desktop-lyrics desktop-lyrics-failed" data-tauri-drag-region>
          <div className="desktop-lyrics-title">桌面歌词</div>
          <div>渲染出错: {this.state.error.message}</div>
        </div>
      );
    }
    return this.props.children;
  }
}

export function DesktopLyricsView({ deps }: { deps: DesktopLyricsDeps }) {
  return (
    <LyricsErrorBoundary>
      <DesktopLyrics deps={deps} />
    </LyricsErrorBoundary>
  );
}
