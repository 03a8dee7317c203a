// Interoperability of our timeseries blobs with an independent Parquet
// implementation (see peer.mjs), run by ctest:
//   node check.mjs PATH/TO/parquet_blob_tool
// 1. The committed peer-written fixtures read as their manifest says.
// 2. Files the installed peer writes now, in every codec, encoding and page
//    version, read back exactly.
// 3. Files we write read in the peer with the right schema, types, values,
//    writer settings and "ARROW:schema" entry.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { arrow, pw, makeTable, writeParquet, readParquet, footer, decodeArrowSchemaEntry, doubleToHex, hexToDouble } from './peer.mjs';

const tool = process.argv[2];
if (!tool) {
  console.error('usage: node check.mjs PATH/TO/parquet_blob_tool');
  process.exit(2);
}
const work = mkdtempSync(join(tmpdir(), 'parquet-interop-'));
let passed = 0;
let failed = 0;

async function check(name, fn) {
  try {
    await fn();
    passed++;
  } catch (e) {
    failed++;
    console.log(`FAILED ${name}: ${e.message}`);
  }
}
function expectEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const b = JSON.stringify(expected);
  if (a !== b) throw new Error(`${what}: expected ${b.slice(0, 300)}, got ${a.slice(0, 300)}`);
}
function decodeWithOurs(path) {
  return JSON.parse(execFileSync(tool, ['decode', path], { maxBuffer: 1 << 30 }).toString());
}
function encodeWithOurs(points, path) {
  execFileSync(tool, ['encode', path], { input: JSON.stringify(points), maxBuffer: 1 << 30 });
  return readFileSync(path);
}
function expectPoints(actual, expected, what) {
  if (actual.length !== expected.length) throw new Error(`${what}: ${actual.length} points, expected ${expected.length}`);
  for (let i = 0; i < expected.length; i++) {
    if (actual[i][0] !== expected[i][0] || actual[i][1] !== expected[i][1]) {
      throw new Error(`${what}: row ${i} is ${JSON.stringify(actual[i])}, expected ${JSON.stringify(expected[i])}`);
    }
  }
}

// ---- 1. committed fixtures ----
const manifest = JSON.parse(readFileSync(new URL('./fixtures/manifest.json', import.meta.url)));
for (const entry of manifest.files) {
  await check(`fixture ${entry.file}`, () => {
    const result = decodeWithOurs(new URL(`./fixtures/${entry.file}`, import.meta.url).pathname);
    expectEqual(result.count, entry.count, 'count');
    if (entry.error) {
      expectEqual(result.error, entry.error, 'error');
    } else {
      if (result.error) throw new Error(result.error);
      expectPoints(result.points, manifest.series[entry.points], 'points');
    }
  });
}

// ---- 2. files the peer writes now ----
const standard = manifest.series.standard;
const standardTable = () => makeTable([
  ['period_index', new arrow.Int32(), Int32Array.from(standard.map((r) => r[0]))],
  ['value', new arrow.Float64(), Float64Array.from(standard.map((r) => hexToDouble(r[1])))],
]);
const small = { rowGroupRows: 120, pageBytes: 200, batchRows: 32 };
const liveCases = [];
for (const compression of ['UNCOMPRESSED', 'SNAPPY', 'GZIP', 'BROTLI', 'LZ4', 'LZ4_RAW', 'ZSTD']) {
  for (const version of [1, 2]) {
    liveCases.push([`${compression} v${version}`, { compression, version }]);
    liveCases.push([`${compression} v${version} plain`, { compression, version, dictionary: false }]);
    liveCases.push([`${compression} v${version} delta`, { compression, version,
      encodings: { period_index: 'DELTA_BINARY_PACKED', value: 'BYTE_STREAM_SPLIT' } }]);
    liveCases.push([`${compression} v${version} byte stream split`, { compression, version,
      encodings: { period_index: 'BYTE_STREAM_SPLIT', value: 'BYTE_STREAM_SPLIT' } }]);
  }
}
for (const [name, settings] of liveCases) {
  await check(`peer writes ${name}`, () => {
    const path = join(work, 'peer.parquet');
    writeFileSync(path, writeParquet(standardTable(), { ...small, ...settings }));
    const result = decodeWithOurs(path);
    if (result.error) throw new Error(result.error);
    expectEqual(result.count, standard.length, 'count');
    expectPoints(result.points, standard, 'points');
  });
}

// ---- 3. files we write, read by the peer ----
function series(n, periodOf, valueOf) {
  return Array.from({ length: n }, (_, i) => [periodOf(i), doubleToHex(valueOf(i))]);
}
let seed = 12345;
const random = () => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
};
const awkward = ['3ff8000000000000', '8000000000000000', '0000000000000000', '0000000000000001', '8000000000000001',
  '7ff0000000000000', 'fff0000000000000', '7ff4000000000123', 'fff8000000abcdef', '7fefffffffffffff'];
const ourCases = [
  ['awkward doubles, unsorted and repeated indexes', awkward.map((h, i) => [[5, -3, 5, 2, 2, 2147483647, -2147483648, 0, 1, 1][i], h])],
  ['one point', [[0, '4045000000000000']]],
  ['8760 hourly points', series(8760, (i) => i, (i) => Math.round(Math.sin(i / 24) * 5000) / 10)],
  ['50000 points, several pages', series(50000, (i) => (i * 7919) % 60000 - 100, (i) => (i % 97) * 0.25)],
  ['300000 random values, dictionary overflow', series(300000, (i) => i, () => random() * 1e6)],
  ['1048577 points, two row groups', series(1048577, (i) => i, (i) => (i % 8760) * 0.5)],
];
for (const [name, points] of ourCases) {
  await check(`peer reads ours: ${name}`, async () => {
    const bytes = encodeWithOurs(points, join(work, 'ours.parquet'));
    // Schema, types and values as the peer reads them.
    const table = readParquet(bytes);
    expectEqual(table.schema.fields.map((f) => [f.name, String(f.type), f.nullable]),
      [['period_index', 'Int32', false], ['value', 'Float64', false]], 'schema read by the peer');
    expectEqual(table.numRows, points.length, 'row count');
    const periods = table.getChild('period_index').toArray();
    const values = table.getChild('value').toArray();
    if (!(periods instanceof Int32Array) || !(values instanceof Float64Array)) throw new Error('unexpected column arrays');
    const bits = new BigUint64Array(values.buffer, values.byteOffset, values.length);
    for (let i = 0; i < points.length; i++) {
      if (periods[i] !== points[i][0] || bits[i] !== BigInt('0x' + points[i][1])) {
        throw new Error(`row ${i}: peer read ${periods[i]}, ${bits[i].toString(16)}; expected ${points[i]}`);
      }
    }
    // Footer: writer settings and the one key-value entry.
    const meta = await footer(bytes);
    expectEqual(meta.version, 1, 'format version');
    if (!String(meta.createdBy).startsWith('voltaryne version ')) throw new Error(`created_by ${meta.createdBy}`);
    expectEqual([...meta.keyValue.keys()], ['ARROW:schema'], 'key-value entries');
    expectEqual(meta.rowGroups.map((g) => g.numRows),
      Array.from({ length: Math.ceil(points.length / 1048576) }, (_, g) => Math.min(1048576, points.length - g * 1048576)),
      'row groups');
    for (const group of meta.rowGroups) {
      expectEqual(group.columns.map((c) => [c.path, c.compression]),
        [[['period_index'], 'SNAPPY'], [['value'], 'SNAPPY']], 'column chunks');
      for (const column of group.columns) {
        if (!column.encodings.includes('RLE_DICTIONARY')) throw new Error(`no dictionary: ${column.encodings}`);
      }
    }
    // The "ARROW:schema" entry as Arrow's own IPC reader sees it, and as the
    // peer's Parquet reader applied it.
    const embedded = decodeArrowSchemaEntry(meta.keyValue.get('ARROW:schema'));
    expectEqual(embedded.fields.map((f) => [f.name, String(f.type), f.nullable, f.metadata.size]),
      [['period_index', 'Int32', false, 0], ['value', 'Float64', false, 0]], 'ARROW:schema fields');
    expectEqual(embedded.metadata.size, 0, 'ARROW:schema metadata');
    const peerSchema = arrow.tableFromIPC(pw.readSchema(bytes).intoIPCStream()).schema;
    expectEqual(peerSchema.fields.map((f) => [f.name, String(f.type), f.nullable]),
      embedded.fields.map((f) => [f.name, String(f.type), f.nullable]), 'peer schema against ARROW:schema');
    // And back through our own reader.
    const ours = decodeWithOurs(join(work, 'ours.parquet'));
    expectEqual(ours.count, points.length, 'our count');
    expectPoints(ours.points, points, 'our reading');
  });
}

rmSync(work, { recursive: true, force: true });
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
