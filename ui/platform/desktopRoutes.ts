/**
 * The desktop host's loopback HTTP server, as the page reaches it. WebKitGTK's
 * audio element plays no custom scheme, so local files go over this server
 * (with byte ranges, so seeking works); and a large command answer is fetched
 * from it once, which is several times faster than a script-message reply.
 * Both carry the run's key; the server refuses any other origin.
 */

/** The address the audio element plays a local file from. */
export function desktopFileSrc(loopback: string | undefined, key: string, path: string): string {
  if (!loopback) return 'asset://localhost/' + encodeURIComponent(path);
  return `${loopback}/asset?key=${encodeURIComponent(key)}&path=${encodeURIComponent(path)}`;
}

/**
 * Fetches an answer the host kept for one fetch (the reply {"status":
 * "fetch", "value": address}) and returns its reply text {status, value}.
 */
export async function fetchKeptReply(
  fetchFn: (input: string, init: RequestInit) => Promise<Response>,
  address: string,
  key: string,
): Promise<string> {
  const response = await fetchFn(`${address}?key=${encodeURIComponent(key)}`, {
    method: 'GET',
    cache: 'no-store',
  });
  if (!response.ok) throw `${response.status} ${response.statusText}`.trim();
  return response.text();
}
