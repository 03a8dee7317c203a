"""The peers' side of the transfer benchmark (bench/backend/transfer_bench.cpp).

Reads the file or folder that our export wrote as a user would without us,
into memory, and writes what it read back out again; prints the median
seconds of each as JSON. NetCDF: xarray with the netCDF4 engine
(open_dataset, then load, times decoded). CSV: pandas, every file of the
folder with its first column as the index and dates parsed, then to_csv.

    python3 transfer_peer.py netcdf|csv PATH OUTPUT_FOLDER [RUNS]
"""
import json
import os
import statistics
import sys
import time


def median_seconds(work, runs):
    samples = []
    for _ in range(runs):
        started = time.perf_counter()
        work()
        samples.append(time.perf_counter() - started)
    return statistics.median(samples)


def main():
    kind, path, out = sys.argv[1], sys.argv[2], sys.argv[3]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    os.makedirs(out, exist_ok=True)
    if kind == "netcdf":
        import xarray as xr

        def read():
            with xr.open_dataset(path, engine="netcdf4") as ds:
                return ds.load()

        data = read()
        target = os.path.join(out, "peer.nc")

        def write():
            data.to_netcdf(target, engine="netcdf4")
    elif kind == "csv":
        import pandas as pd

        names = sorted(n for n in os.listdir(path) if n.endswith(".csv"))

        def read():
            return {n: pd.read_csv(os.path.join(path, n), index_col=0, parse_dates=True) for n in names}

        data = read()

        def write():
            for n, frame in data.items():
                frame.to_csv(os.path.join(out, n))
    else:
        raise SystemExit(f"unknown kind {kind}")
    print(json.dumps({"read": median_seconds(read, runs), "write": median_seconds(write, runs)}))


if __name__ == "__main__":
    main()
