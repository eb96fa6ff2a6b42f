// The page's side of the list-route benchmark, run in both hosts: scans MUSIC unless the library
// holds it already, then times invoke('list_local_tracks') through the page's own bridge, to the
// parsed list, RUNS times after one that warms up. MUSIC, RUNS and EXPECTED are put in front of
// this text by the driver.
const until = (test, ms) => new Promise((resolve) => {
  const start = Date.now();
  const poll = () => (test() || Date.now() - start > ms ? resolve(test()) : setTimeout(poll, 50));
  poll();
});
await until(() => window.quilloraBridge, 20000);
const bridge = window.quilloraBridge;
if ((await bridge.invoke('list_music_libraries')).length === 0) {
  const library = await bridge.invoke('add_music_library', {path: MUSIC});
  await bridge.invoke('scan_music_library', {libraryId: library.id});
}
const times = [];
let size = 0;
for (let i = 0; i <= RUNS; i++) {
  const t = performance.now();
  const list = await bridge.invoke('list_local_tracks');
  if (i > 0) times.push(performance.now() - t);
  if (list.length !== EXPECTED) throw new Error('got ' + list.length + ' tracks');
  if (i === 0) size = JSON.stringify(list).length;
}
// Where one answer's time goes, through the host's own route without the bridge: to the answer's
// head (the back end's list and its text included; in the desktop, of which the message reply
// that names the kept answer), the body read as text, and JSON.parse.
const stages = [];
const key = window.__QUILLORA__.key;
const ipc = window.webkit?.messageHandlers?.ipc;
for (let i = 0; i < RUNS; i++) {
  const t0 = performance.now();
  let reply = null;
  let response;
  if (ipc) {
    const kept = JSON.parse(await ipc.postMessage(JSON.stringify({cmd: 'list_local_tracks', args: {}, key})));
    if (kept.status !== 'fetch') throw new Error('the answer was not kept: ' + kept.status);
    reply = performance.now() - t0;
    response = await fetch(kept.value + '?key=' + encodeURIComponent(key), {method: 'GET', cache: 'no-store'});
  } else {
    response = await fetch('/ipc', {
      method: 'POST',
      headers: {'Content-Type': 'application/json', 'Quillora-Invoke-Key': key},
      body: JSON.stringify({cmd: 'list_local_tracks', args: {}}),
    });
  }
  const t1 = performance.now();
  const text = await response.text();
  const t2 = performance.now();
  const parsed = JSON.parse(text);
  const t3 = performance.now();
  const list = parsed.value ?? parsed;
  if (list.length !== EXPECTED) throw new Error('the route gave ' + list.length + ' tracks');
  stages.push({reply, head: t1 - t0, body: t2 - t1, parse: t3 - t2});
}
return {times, size, stages};
