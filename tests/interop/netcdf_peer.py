# Reads a NetCDF file of ours as PyPSA reads one, with xarray: prints the
# time variable's units, its first and last time as xarray decodes them, the
# three weightings, and the version and meta attributes.
import sys

import xarray as xr

ds = xr.open_dataset(sys.argv[1])
times = ds["snapshots_snapshot"]
print("units", times.encoding["units"])
print("times", str(times.values[0])[:19], str(times.values[-1])[:19], len(times.values))
for name in ("objective", "stores", "generators"):
    print(name, ",".join(repr(float(v)) for v in ds["snapshots_" + name].values))
print("version", ds.attrs["network_pypsa_version"], "meta", ds.attrs["meta"])
