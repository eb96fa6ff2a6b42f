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
return {times, size};
