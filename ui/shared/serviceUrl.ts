/**
 * Joins an address the service gave relative to itself ("/resource/...") to
 * the service's base address. Absolute addresses, data and blob addresses
 * stay as they are; without a base a relative address cannot be shown, so
 * it gives null (the caller shows its placeholder) rather than a request to
 * the page's own origin, which would answer with the page's HTML.
 */
export function resolveServiceUrl(url: string | null | undefined, base: string | null | undefined): string | null {
  const text = (url ?? '').trim();
  if (text === '') return null;
  if (/^[a-z][a-z0-9+.-]*:/i.test(text)) return /^(https?|data|blob):/i.test(text) ? text : null;
  if (text.startsWith('//')) return null;
  if (!base) return null;
  const trimmedBase = base.replace(/\/+$/, '');
  return trimmedBase + (text.startsWith('/') ? text : '/' + text);
}
