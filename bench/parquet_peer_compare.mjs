// Side-by-side decoding of one large timeseries blob (1,048,576 points of a
// load profile, written by our encoder) by the peer Parquet implementation and
// by our reader, in one run. Prints both figures.
//   node bench/parquet_peer_compare.mjs BUILD_DIR
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { arrow, pw, doubleToHex } from '../tests/interop/peer.mjs';

const build = process.argv[2] ?? 'build';
const tool = join(build, 'bin', 'parquet_blob_tool');
const bench = join(build, 'bin', 'voltaryne_bench');
const work = mkdtempSync(join(tmpdir(), 'parquet-bench-'));
const file = join(work, 'load_profile.parquet');

// The same load profile as bench/db_utils/parquet/timeseries_blob_bench.cpp.
const n = 1048576;
const points = new Array(n);
let seed = 42n;
const mask = (1n << 64n) - 1n;
for (let i = 0; i < n; i++) {
  seed = (seed * 6364136223846793005n + 1442695040888963407n) & mask;
  const noise = Number(seed >> 40n) / 2 ** 24;
  const mw = 1000 + 300 * Math.sin((2 * Math.PI * i) / 24) + 80 * Math.sin((2 * Math.PI * i) / 168) + 50 * noise;
  points[i] = [i, doubleToHex(Math.round(mw * 100) / 100)];
}
execFileSync(tool, ['encode', file], { input: JSON.stringify(points), maxBuffer: 1 << 30 });
const bytes = readFileSync(file);

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}
function time(fn) {
  for (let i = 0; i < 3; i++) fn();
  const samples = [];
  const until = performance.now() + 3000;
  while (performance.now() < until || samples.length < 10) {
    const t0 = performance.now();
    fn();
    samples.push(performance.now() - t0);
  }
  return { median: median(samples), min: Math.min(...samples), runs: samples.length };
}

// The peer: Parquet bytes to an Arrow table in its own (WebAssembly) memory,
// and the same followed by the hand-over of the columns to JavaScript.
const peerRead = time(() => pw.readParquet(bytes).free());
const peerToJs = time(() => {
  const table = arrow.tableFromIPC(pw.readParquet(bytes).intoIPCStream());
  table.getChild('value').toArray();
});

// Ours: Parquet bytes to a list of points (Google Benchmark, same file).
const report = JSON.parse(execFileSync(bench, ['--benchmark_filter=BM_DecodeParquetFile', '--benchmark_format=json',
  '--benchmark_repetitions=5', '--benchmark_report_aggregates_only=true'],
  { env: { ...process.env, VOLTARYNE_BENCH_PARQUET_FILE: file }, maxBuffer: 1 << 26 }).toString());
const ourMedian = report.benchmarks.find((b) => b.aggregate_name === 'median');
const ours = ourMedian.real_time; // milliseconds

rmSync(work, { recursive: true, force: true });
console.log(`decoding ${n} points (${(bytes.length / 1048576).toFixed(2)} MiB blob, written by our encoder):`);
console.log(`  peer (parquet-wasm readParquet):            ${peerRead.median.toFixed(2)} ms median, ${peerRead.min.toFixed(2)} ms best, ${peerRead.runs} runs`);
console.log(`  peer (readParquet + columns into JS):       ${peerToJs.median.toFixed(2)} ms median, ${peerToJs.min.toFixed(2)} ms best, ${peerToJs.runs} runs`);
console.log(`  ours (decode_timeseries_blob to points):    ${ours.toFixed(2)} ms median of 5 repetitions`);
console.log(`  ours is ${(peerRead.median / ours).toFixed(2)}x the peer's readParquet speed`);
