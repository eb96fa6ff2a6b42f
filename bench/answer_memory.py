# Resident memory of the browser host around large answers: fills a fresh database with 50,000
# local tracks, then asks list_local_tracks on eight connections at once, three times, and prints
# the time and the resident memory after each round. Run by hand:
#   python3 bench/answer_memory.py build/quillora-browser
import json, os, re, shutil, sqlite3, subprocess, sys, tempfile, time, http.client, threading
exe = sys.argv[1]
tmp = tempfile.mkdtemp(prefix="qmem")
env = dict(os.environ, XDG_DATA_HOME=tmp + "/data", XDG_CONFIG_HOME=tmp + "/config", XDG_STATE_HOME=tmp + "/state")
proc = subprocess.Popen([exe, "--port", "0"], stdout=subprocess.PIPE, env=env, text=True)
# The host must not outlive the benchmark, whatever happens below.
try:
    url = proc.stdout.readline().strip()
    port = int(re.search(r":(\d+)/", url).group(1))
    host = f"127.0.0.1:{port}"
    def get(path, cookie=None):
        c = http.client.HTTPConnection("127.0.0.1", port)
        headers = {"Host": host}
        if cookie: headers["Cookie"] = cookie
        c.request("GET", path, headers=headers)
        r = c.getresponse()
        return r, r.read().decode()
    # The printed address answers once with the page that carries the key, and sets the session cookie.
    answer, page = get(url[url.index("/", len("http://")):])
    cookie = (answer.getheader("Set-Cookie") or "").split(";")[0]
    if answer.status != 200 or not cookie: raise SystemExit(f"the host gave no page and session cookie ({answer.status})")
    key = json.loads(re.search(r'"key":("(?:[^"\\]|\\.)*")', page).group(1))
    db = sqlite3.connect(os.path.join(tmp, "data/com.brelwin.tauri/app.db"), timeout=10)
    with db:
        db.executemany("INSERT INTO music_tracks (id, source, title, library_id, local_path, is_available) VALUES (?,?,?,?,?,0)",
                       [(f"local:/nowhere/folder {i%97}/a much longer file name for track {i}.mp3", "local", f"Track {i}", "library:/nowhere",
                         f"/nowhere/folder {i%97}/a much longer file name for track {i}.mp3") for i in range(50000)])
    db.close()
    def rss():
        for line in open(f"/proc/{proc.pid}/status"):
            if line.startswith("VmRSS"): return int(line.split()[1]) // 1024
    def call(results):
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
        body = json.dumps({"cmd": "list_local_tracks", "args": {}})
        c.request("POST", "/ipc", body=body, headers={"Host": host, "Cookie": cookie, "Content-Type": "application/json",
                  "Quillora-Invoke-Key": key, "Accept-Encoding": "gzip, deflate, br"})
        r = c.getresponse(); data = r.read(); results.append((r.status, len(data), r.getheader("Content-Encoding")))
    print("rss at start", rss(), "MB")
    for round in range(3):
        results = []
        threads = [threading.Thread(target=call, args=(results,)) for _ in range(8)]
        t = time.time()
        for th in threads: th.start()
        for th in threads: th.join()
        time.sleep(0.5)
        print(f"round {round}: {time.time()-t:.2f} s, answers {sorted(set(results))}, rss {rss()} MB")
        if any(status != 200 for status, _, _ in results): raise SystemExit("a list failed")
finally:
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    shutil.rmtree(tmp, ignore_errors=True)
