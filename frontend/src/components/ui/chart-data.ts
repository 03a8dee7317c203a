// The data side of the charts, free of the chart library: the point
// reduction before drawing and the CSV text of an export. The charts
// themselves (chart.tsx, chart-card.tsx, chart-export.ts: recharts and
// html-to-image) are imported by path by the views that load with their tab.

/** At most maxPoints rows: every step-th row from the first, then the last row if it was not taken. */
export function reducePoints<T>(rows: readonly T[], maxPoints = 1000): T[] {
  if (rows.length <= maxPoints) return [...rows];
  const step = Math.ceil(rows.length / maxPoints);
  const out: T[] = [];
  for (let i = 0; i < rows.length; i += step) out.push(rows[i]);
  if ((rows.length - 1) % step !== 0) out.push(rows[rows.length - 1]);
  return out;
}

/**
 * A text that a spreadsheet would run as a formula (it starts with "=", "+",
 * "-", "@", a tab or a carriage return) gets a leading apostrophe, so that
 * it opens as the text it is. Numbers are written as they are.
 */
export function guardCsvText(text: string): string {
  return /^[=+\-@\t\r]/.test(text) ? `'${text}` : text;
}

/** One CSV field: numbers as they are, texts guarded, quoted when holding a comma, a double quote or a line break. */
export function csvField(value: unknown): string {
  if (value === null || value === undefined) return '';
  const text = typeof value === 'string' ? guardCsvText(value) : String(value);
  return /[",\n\r]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** A header line and one line per row, "," between fields, "\n" between lines, none at the end. */
export function csvTable(header: readonly string[], rows: readonly (readonly unknown[])[]): string {
  return [header.map(csvField).join(','), ...rows.map((row) => row.map(csvField).join(','))].join('\n');
}

/** The x-axis key, then each series key; every row (not the reduced ones); "\n" between rows, none at the end. */
export function chartCsv(rows: readonly Record<string, unknown>[], xAxisKey: string, seriesKeys: readonly string[]): string {
  const columns = [xAxisKey, ...seriesKeys];
  return csvTable(
    columns,
    rows.map((row) => columns.map((c) => row[c])),
  );
}
