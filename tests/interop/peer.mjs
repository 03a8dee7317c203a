// The independent Parquet implementation the interop checks compare against:
// Apache Arrow's Rust Parquet reader and writer (parquet-wasm) with Arrow's
// JavaScript library for the tables. Values travel as the hex text of their
// 64-bit patterns so NaN payloads and signed zeros survive JSON.
import * as arrow from 'apache-arrow';
import * as pw from 'parquet-wasm';

export { arrow, pw };

const f64 = new Float64Array(1);
const u64 = new BigUint64Array(f64.buffer);

export function doubleToHex(d) {
  f64[0] = d;
  return u64[0].toString(16).padStart(16, '0');
}

export function hexToDouble(hex) {
  u64[0] = BigInt('0x' + hex);
  return f64[0];
}

// An Arrow table from columns given as [name, arrowType, values, nullable].
export function makeTable(columns) {
  const fields = columns.map(([name, type, , nullable]) => new arrow.Field(name, type, !!nullable));
  const schema = new arrow.Schema(fields);
  const data = columns.map(([, type, values]) => arrow.vectorFromArray(values, type).data[0]);
  const length = data.length ? data[0].length : 0;
  const struct = arrow.makeData({ type: new arrow.Struct(fields), length, nullCount: 0, children: data });
  return new arrow.Table(schema, [new arrow.RecordBatch(schema, struct)]);
}

// Writes an Arrow table as Parquet with the given writer settings.
export function writeParquet(table, settings = {}) {
  let b = new pw.WriterPropertiesBuilder();
  if (settings.compression !== undefined) b = b.setCompression(pw.Compression[settings.compression]);
  if (settings.dictionary !== undefined) b = b.setDictionaryEnabled(settings.dictionary);
  for (const [column, encoding] of Object.entries(settings.encodings ?? {})) {
    b = b.setColumnDictionaryEnabled(column, false).setColumnEncoding(column, pw.Encoding[encoding]);
  }
  if (settings.version === 2) b = b.setWriterVersion(pw.WriterVersion.V2);
  if (settings.rowGroupRows) b = b.setMaxRowGroupSize(settings.rowGroupRows);
  if (settings.pageBytes) b = b.setDataPageSizeLimit(settings.pageBytes);
  if (settings.batchRows) b = b.setWriteBatchSize(settings.batchRows);
  const wasmTable = pw.Table.fromIPCStream(arrow.tableToIPC(table, 'stream'));
  return pw.writeParquet(wasmTable, b.build());
}

// Reads Parquet bytes into an Arrow table (the peer's reading, embedded
// "ARROW:schema" entry included).
export function readParquet(bytes) {
  return arrow.tableFromIPC(pw.readParquet(bytes).intoIPCStream());
}

// The footer as the peer reads it: key-value entries, created_by, row groups
// with their column chunks' codec, encodings and sizes.
export async function footer(bytes) {
  const file = await pw.ParquetFile.fromFile(new Blob([bytes]));
  const meta = file.metadata();
  const fileMeta = meta.fileMetadata();
  return {
    version: fileMeta.version(),
    numRows: fileMeta.numRows(),
    createdBy: fileMeta.createdBy(),
    keyValue: fileMeta.keyValueMetadata(),
    rowGroups: meta.rowGroups().map((g) => ({
      numRows: g.numRows(),
      columns: g.columns().map((c) => ({
        path: c.columnPath(),
        compression: pw.Compression[c.compression()],
        encodings: c.encodings().map((e) => pw.Encoding[e]),
        numValues: c.numValues(),
      })),
    })),
  };
}

// The Arrow schema of a base64 "ARROW:schema" entry, decoded by Arrow's own
// IPC reader: the entry is one encapsulated schema message, and an
// end-of-stream marker after it makes a whole (empty) IPC stream.
export function decodeArrowSchemaEntry(entry) {
  const message = Buffer.from(entry, 'base64');
  const stream = Buffer.concat([message, Buffer.from([0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0])]);
  return arrow.tableFromIPC(stream).schema;
}
