import { Slider } from 'antd';
import { useStores, usePlayer } from '../../stores';
import { VolumeIcon } from './icons';

export function VolumeControl({ width = 96 }: { width?: number }) {
  const { player } = useStores();
  const volume = usePlayer((s) => s.volume);
  return (
    <div className="volume">
      <VolumeIcon muted={volume === 0} />
      <Slider
        // A narrow window narrows the slider through --volume-width (see playerBar.css).
        style={{ width: `var(--volume-width, ${width}px)` }}
        min={0}
        max={1}
        step={0.01}
        value={volume}
        aria-label="音量"
        tooltip={{ formatter: (v) => `${Math.round((v ?? 0) * 100)}%` }}
        onChange={(v) => player.getState().setVolume(v)}
      />
    </div>
  );
}
