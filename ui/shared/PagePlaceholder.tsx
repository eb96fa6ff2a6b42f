import type { ReactNode } from 'react';

/** The frame of a screen that is not built yet: its title and a short line. */
export function PagePlaceholder({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <section className="page-placeholder" data-testid="page" data-page={title}>
      <h1 style={{ fontSize: 22, fontWeight: 700, margin: '0 0 8px', color: 'var(--text-primary)' }}>{title}</h1>
      <p style={{ color: 'var(--text-secondary)', margin: 0 }}>{children ?? '此页面即将推出。'}</p>
    </section>
  );
}
