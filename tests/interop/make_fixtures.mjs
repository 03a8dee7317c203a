// Writes the peer-made Parquet fixtures and their manifest into fixtures/.
// Every codec and every value encoding the peer writes for INT32 and DOUBLE
// columns, data pages of both versions, several pages and row groups, optional
// columns with nulls, extra columns, and files our reader must refuse. The
// manifest lists, per file, the points or the error our reader must give and
// the row count. Run it again (npm run fixtures) after changing the cases.
import { writeFileSync, mkdirSync } from 'node:fs';
import { arrow, makeTable, writeParquet, doubleToHex, hexToDouble } from './peer.mjs';

const out = new URL('./fixtures/', import.meta.url);
mkdirSync(out, { recursive: true });

const ROWS = 300;
// Unsorted, repeated and negative period indexes.
const periodIndexes = Array.from({ length: ROWS }, (_, i) => ((i * 7919) % 250) - 20);
// Repeats (for dictionaries) and the awkward doubles: signed zeros, a
// subnormal, infinities and NaNs with payloads.
const specials = ['0000000000000000', '8000000000000000', '0000000000000001', '7ff0000000000000',
  'fff0000000000000', '7ff8000000000000', '7ff4000000000123', 'fff8000000abcdef'].map(hexToDouble);
const values = Array.from({ length: ROWS }, (_, i) =>
  i % 37 < specials.length ? specials[i % 37] : i % 5 === 0 ? 42.5 : Math.sin(i) * 1000 + i / 7);

const standardTable = () => makeTable([
  ['period_index', new arrow.Int32(), Int32Array.from(periodIndexes)],
  ['value', new arrow.Float64(), Float64Array.from(values)],
]);
// Expected series, written once in the manifest and named by each file.
const series = {};
const points = (name, pi = periodIndexes, v = values) => {
  series[name] = pi.map((p, i) => [p, doubleToHex(v[i])]);
  return name;
};
// Small pages and row groups so that every file has several of both.
const small = { rowGroupRows: 120, pageBytes: 200, batchRows: 32 };

const manifest = [];
function add(name, table, settings, expect) {
  writeFileSync(new URL(name, out), writeParquet(table, { ...small, ...settings }));
  manifest.push({ file: name, ...expect });
}

const codecs = ['UNCOMPRESSED', 'SNAPPY', 'GZIP', 'BROTLI', 'LZ4', 'LZ4_RAW', 'ZSTD'];
for (const codec of codecs) {
  for (const version of [1, 2]) {
    add(`codec-${codec.toLowerCase()}-v${version}.parquet`, standardTable(), { compression: codec, version },
      { points: points('standard'), count: ROWS });
  }
}

const encodings = {
  plain: { dictionary: false },
  dictionary: { dictionary: true },
  delta: { encodings: { period_index: 'DELTA_BINARY_PACKED', value: 'PLAIN' } },
  byte_stream_split: { encodings: { period_index: 'BYTE_STREAM_SPLIT', value: 'BYTE_STREAM_SPLIT' } },
};
for (const [name, settings] of Object.entries(encodings)) {
  for (const version of [1, 2]) {
    for (const compression of ['UNCOMPRESSED', 'ZSTD']) {
      add(`encoding-${name}-v${version}-${compression.toLowerCase()}.parquet`, standardTable(),
        { ...settings, version, compression }, { points: points('standard'), count: ROWS });
    }
  }
}

// Optional columns: a null value reads as NaN.
const withNulls = values.map((v, i) => (i % 11 === 3 ? null : v));
const nullAsNaN = withNulls.map((v) => (v === null ? hexToDouble('7ff8000000000000') : v));
for (const version of [1, 2]) {
  for (const dictionary of [false, true]) {
    add(`optional-v${version}-${dictionary ? 'dictionary' : 'plain'}.parquet`, makeTable([
      ['period_index', new arrow.Int32(), Array.from(periodIndexes), true],
      ['value', new arrow.Float64(), withNulls, true],
    ]), { version, dictionary, compression: 'SNAPPY' }, { points: points('nulls_as_nan', periodIndexes, nullAsNaN), count: ROWS });
  }
}

// A null period index cannot be placed in time.
add('optional-null-period-index.parquet', makeTable([
  ['period_index', new arrow.Int32(), periodIndexes.map((p, i) => (i === 150 ? null : p)), true],
  ['value', new arrow.Float64(), Float64Array.from(values)],
]), { compression: 'SNAPPY' }, { error: "Failed to read batch: column 'period_index' holds a null in row 150", count: ROWS });

// Columns after the second are ignored.
add('extra-columns.parquet', makeTable([
  ['period_index', new arrow.Int32(), Int32Array.from(periodIndexes)],
  ['value', new arrow.Float64(), Float64Array.from(values)],
  ['label', new arrow.Utf8(), periodIndexes.map((p) => `period ${p}`), true],
  ['weight', new arrow.Int64(), BigInt64Array.from(periodIndexes.map((p) => BigInt(p) * 3n))],
]), { compression: 'ZSTD' }, { points: points('standard'), count: ROWS });

// Columns are taken by position, whatever their names.
add('renamed-columns.parquet', makeTable([
  ['hour', new arrow.Int32(), Int32Array.from(periodIndexes)],
  ['load_mw', new arrow.Float64(), Float64Array.from(values)],
]), { compression: 'GZIP' }, { points: points('standard'), count: ROWS });

// Refused column types; the rows still count.
add('period-index-int64.parquet', makeTable([
  ['period_index', new arrow.Int64(), BigInt64Array.from(periodIndexes.map(BigInt))],
  ['value', new arrow.Float64(), Float64Array.from(values)],
]), { compression: 'ZSTD' }, { error: 'Invalid period_index column type', count: ROWS });
add('period-index-int16.parquet', makeTable([
  ['period_index', new arrow.Int16(), Int16Array.from(periodIndexes)],
  ['value', new arrow.Float64(), Float64Array.from(values)],
]), { compression: 'SNAPPY' }, { error: 'Invalid period_index column type', count: ROWS });
add('period-index-uint32.parquet', makeTable([
  ['period_index', new arrow.Uint32(), Uint32Array.from(periodIndexes.map((p) => p + 20))],
  ['value', new arrow.Float64(), Float64Array.from(values)],
]), { compression: 'SNAPPY' }, { error: 'Invalid period_index column type', count: ROWS });
add('value-float32.parquet', makeTable([
  ['period_index', new arrow.Int32(), Int32Array.from(periodIndexes)],
  ['value', new arrow.Float32(), Float32Array.from(values)],
]), { compression: 'SNAPPY' }, { error: 'Invalid value column type', count: ROWS });
add('value-int32.parquet', makeTable([
  ['period_index', new arrow.Int32(), Int32Array.from(periodIndexes)],
  ['value', new arrow.Int32(), Int32Array.from(periodIndexes)],
]), { compression: 'SNAPPY' }, { error: 'Invalid value column type', count: ROWS });
add('one-column.parquet', makeTable([
  ['period_index', new arrow.Int32(), Int32Array.from(periodIndexes)],
]), { compression: 'SNAPPY' }, { error: 'Failed to read batch: the file has 1 column(s) where period_index and value are needed', count: ROWS });

// No rows at all.
add('zero-rows.parquet', makeTable([
  ['period_index', new arrow.Int32(), new Int32Array(0)],
  ['value', new arrow.Float64(), new Float64Array(0)],
]), { compression: 'SNAPPY' }, { points: points('empty', [], []), count: 0 });

const compact = (rows) => '[\n' + rows.map((r) => '  ' + JSON.stringify(r)).join(',\n') + '\n ]';
const text = '{\n "files": ' + compact(manifest) + ',\n "series": {\n' +
  Object.entries(series).map(([k, v]) => `  ${JSON.stringify(k)}: ${JSON.stringify(v)}`).join(',\n') + '\n }\n}\n';
writeFileSync(new URL('manifest.json', out), text);
console.log(`wrote ${manifest.length} fixtures`);
