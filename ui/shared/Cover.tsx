import { useState, type CSSProperties } from 'react';
import fallbackImage from './images/cover-fallback.svg';
import placeholderImage from './images/cover-placeholder.svg';
import { resolveServiceUrl } from './serviceUrl';
import { useServiceBase } from './serviceBase';

export const COVER_PLACEHOLDER = placeholderImage;
export const COVER_FALLBACK = fallbackImage;

interface CoverProps {
  src: string | null | undefined;
  size: number;
  radius?: number;
  alt?: string;
  style?: CSSProperties;
  className?: string;
  /**
   * What shows in place of a picture that fails to load: the bundled fallback, or the same
   * music-note tile as a track without a cover (the player's covers).
   */
  broken?: 'fallback' | 'note';
}

/**
 * A cover picture, always an <img>: service text never becomes CSS. Without
 * an address it shows the bundled placeholder; a picture that fails to load
 * is replaced by the bundled fallback (or the placeholder, as `broken` says).
 */
export function Cover({ src, size, radius = 6, alt = '', style, className, broken = 'fallback' }: CoverProps) {
  const base = useServiceBase();
  const url = resolveServiceUrl(src, base);
  const [failed, setFailed] = useState<string | null>(null);
  const brokenImage = broken === 'note' ? placeholderImage : fallbackImage;
  const shown = url === null ? placeholderImage : failed === url ? brokenImage : url;
  // A fresh element for each picture: WebKitGTK paints nothing in an element whose picture failed
  // once its address is changed to a bundled one, though the element says that it loaded.
  return (
    <img
      key={shown}
      src={shown}
      alt={alt}
      width={size}
      height={size}
      className={className}
      draggable={false}
      data-cover={shown === url ? 'image' : shown === fallbackImage ? 'fallback' : 'placeholder'}
      style={{ width: size, height: size, borderRadius: radius, objectFit: 'cover', flexShrink: 0, ...style }}
      onError={() => setFailed(url)}
    />
  );
}
