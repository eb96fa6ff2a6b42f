import type { ReactNode } from 'react';
import { pressable } from './pressable';

/** A centred line of muted text where a list has nothing to show. */
export function EmptyState({ children, onClick }: { children: ReactNode; onClick?: () => void }) {
  return (
    <div
      {...(onClick ? pressable(onClick) : {})}
      style={{
        padding: '24px 12px',
        textAlign: 'center',
        fontSize: 12,
        color: 'var(--text-muted)',
        cursor: onClick ? 'pointer' : undefined,
      }}
    >
      {children}
    </div>
  );
}
