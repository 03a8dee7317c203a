#!/usr/bin/env python3
"""Start-up of scripted calls, side by side with their peers in one run.

  python3 bench/start_up_compare.py [BUILD_DIR] [RUNS]

Pairs, each run round-robin so that both sides see the same machine load:
  `voltaryne invoke get_app_version`      vs `voltaryne-backend --help` (its own start-up)
  `voltaryne invoke list_networks` (read) vs `sqlite3` reading the same rows
and, for the record, `voltaryne-window invoke get_app_version`: the same call
with the browser engine linked in, as every start paid before the window got
its own executable. Prints the median and mean wall time of each, the ratios
of the medians, and how many shared libraries each executable loads (ldd).
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 40
voltaryne = os.path.join(build, "bin", "voltaryne")
backend = os.path.join(build, "bin", "voltaryne-backend")
window = os.path.join(build, "bin", "voltaryne-window")

with tempfile.TemporaryDirectory() as home:
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"))
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)

    def invoke(name, args):
        out = subprocess.run([voltaryne, "invoke", name, json.dumps(args)], env=env, check=True,
                             capture_output=True, text=True).stdout
        return json.loads(out)

    db = invoke("create_network_database", {
        "filePath": os.path.join(home, "bench-grid"),
        "networkConfig": {"name": "Bench Grid", "description": "start-up bench", "timeResolutionMinutes": 60,
                          "startDateTime": "2030-01-01 00:00:00", "endDateTime": "2030-01-02 00:00:00",
                          "initializeWithDefaultCarriers": True},
    })

    commands = {
        "voltaryne invoke get_app_version": [voltaryne, "invoke", "get_app_version", "{}"],
        "voltaryne-backend --help": [backend, "--help"],
        "voltaryne-window invoke get_app_version": [window, "invoke", "get_app_version", "{}"],
        "voltaryne invoke list_networks": [voltaryne, "invoke", "list_networks",
                                           json.dumps({"request": {"db_path": db}})],
        "sqlite3 (same read)": ["sqlite3", db, "SELECT * FROM networks"],
    }
    times = {name: [] for name in commands}
    for i in range(runs + 3):
        for name, argv in commands.items():
            start = time.perf_counter()
            subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if i >= 3:  # the first runs warm the page cache
                times[name].append(time.perf_counter() - start)

    median = {name: statistics.median(t) * 1000 for name, t in times.items()}
    print(f"{runs} runs each, round-robin; load average {os.getloadavg()[0]:.1f}")
    for name, t in times.items():
        print(f"  {name:36s} median {median[name]:7.1f} ms   mean {statistics.mean(t) * 1000:7.1f} ms")
    print(f"  get_app_version / backend start-up: {median['voltaryne invoke get_app_version'] / median['voltaryne-backend --help']:.2f}x (goal 2x)")
    print(f"  (with the engine loaded:            {median['voltaryne-window invoke get_app_version'] / median['voltaryne-backend --help']:.2f}x)")
    print(f"  list_networks / sqlite3:            {median['voltaryne invoke list_networks'] / median['sqlite3 (same read)']:.2f}x (goal 3x)")

for path in (voltaryne, window, backend):
    if os.path.exists(path):
        libs = subprocess.run(["ldd", path], capture_output=True, text=True).stdout.strip().splitlines()
        print(f"  ldd {os.path.basename(path)}: {len(libs)} lines")
