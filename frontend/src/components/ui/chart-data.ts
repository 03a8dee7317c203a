// The data side of ChartCard, free of the chart library: the
// point reduction before drawing and the CSV text of an export. The chart
// itself (Chart, ChartTooltip, ChartLegend, ChartCard over recharts and
// html-to-image) comes with the results tab, which loads those libraries.

/** At most maxPoints rows: every step-th row from the first, then the last row if it was not taken. */
export function reducePoints<T>(rows: readonly T[], maxPoints = 1000): T[] {
  if (rows.length <= maxPoints) return [...rows];
  const step = Math.ceil(rows.length / maxPoints);
  const out: T[] = [];
  for (let i = 0; i < rows.length; i += step) out.push(rows[i]);
  if ((rows.length - 1) % step !== 0) out.push(rows[rows.length - 1]);
  return out;
}

function csvField(value: unknown): string {
  const text = value === null || value === undefined ? '' : String(value);
  return /[",\n\r]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** The x-axis key, then each series key; every row (not the reduced ones); "\n" between rows, none at the end. */
export function chartCsv(rows: readonly Record<string, unknown>[], xAxisKey: string, seriesKeys: readonly string[]): string {
  const columns = [xAxisKey, ...seriesKeys];
  return [columns.join(','), ...rows.map((row) => columns.map((c) => csvField(row[c])).join(','))].join('\n');
}
