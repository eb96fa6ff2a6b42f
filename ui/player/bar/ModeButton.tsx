import { Button, Tooltip } from 'antd';
import { nextPlayMode, useStores, usePlayer, type PlayMode } from '../../stores';
import { RepeatIcon, RepeatOneIcon, SequenceIcon, ShuffleIcon } from './icons';

export const MODE_LABELS: Record<PlayMode, string> = {
  sequence: '顺序播放',
  repeat_all: '列表循环',
  repeat_one: '单曲循环',
  shuffle: '随机播放',
};

const MODE_ICONS: Record<PlayMode, () => React.JSX.Element> = {
  sequence: SequenceIcon,
  repeat_all: RepeatIcon,
  repeat_one: RepeatOneIcon,
  shuffle: ShuffleIcon,
};

/** The play mode, cycling sequence → repeat all → repeat one → shuffle. */
export function ModeButton({ className }: { className?: string }) {
  const { player } = useStores();
  const mode = usePlayer((s) => s.playMode);
  const Icon = MODE_ICONS[mode];
  // The accent goes on the icon itself: the button's own colour (the kit's, and the bar's and the
  // full-screen player's rules for enabled buttons) would win over a class on the button.
  return (
    <Tooltip title={MODE_LABELS[mode]}>
      <Button
        type="text"
        aria-label={MODE_LABELS[mode]}
        className={`mode-button ${className ?? ''}`}
        data-mode={mode}
        icon={
          <span className={mode !== 'sequence' ? 'mode-icon accent' : 'mode-icon'}>
            <Icon />
          </span>
        }
        onClick={() => player.getState().setPlayMode(nextPlayMode(mode))}
      />
    </Tooltip>
  );
}
