/** Thin line icons of the window controls (stroke 1.5). */
const stroke = { fill: 'none', stroke: 'currentColor', strokeWidth: 1.5, strokeLinecap: 'round' as const };

export function MinimizeIcon() {
  return (
    <svg width={15} height={15} viewBox="0 0 15 15" aria-hidden="true">
      <path d="M3 7.5h9" {...stroke} />
    </svg>
  );
}

export function MaximizeIcon() {
  return (
    <svg width={12} height={12} viewBox="0 0 12 12" aria-hidden="true">
      <rect x={0.75} y={0.75} width={10.5} height={10.5} rx={1} {...stroke} />
    </svg>
  );
}

export function RestoreIcon() {
  return (
    <svg width={12} height={12} viewBox="0 0 12 12" aria-hidden="true">
      <rect x={0.75} y={3} width={8.25} height={8.25} rx={1} {...stroke} />
      <path d="M3 3V1.75a1 1 0 0 1 1-1h6.25a1 1 0 0 1 1 1V8a1 1 0 0 1-1 1H9" {...stroke} />
    </svg>
  );
}

export function CloseIcon() {
  return (
    <svg width={15} height={15} viewBox="0 0 15 15" aria-hidden="true">
      <path d="M3.5 3.5l8 8M11.5 3.5l-8 8" {...stroke} />
    </svg>
  );
}
