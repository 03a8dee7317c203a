// A series as CSV: the template and the series export (every text a
// spreadsheet would run as a formula is made plain text), and the import,
// which reads times as UTC, gives each period at most one line, and reports
// every line it skipped with the reason.
import type { TimePeriod, TimeseriesPoint } from '@/bridge';

/** A text cell that a spreadsheet would take as a formula gets a leading apostrophe. */
export function guardCsvText(text: string): string {
  return /^[=+\-@\t\r]/.test(text) ? `'${text}` : text;
}

/** One CSV field: guarded text, quoted when it holds a comma, quote or line break. */
export function csvTextField(text: string): string {
  const safe = guardCsvText(text);
  return /[",\n\r]/.test(safe) ? `"${safe.replace(/"/g, '""')}"` : safe;
}

/**
 * Seconds since 1970 of a time text, read as UTC unless it names its own
 * offset ("Z", "+02:00"). "2026-01-01 00:00:00", "2026-01-01T00:00" and
 * "2026-01-01T00:00:00.000Z" all read as midnight UTC. NaN when unreadable.
 */
export function parseUtcSeconds(text: string): number {
  const t = text.trim();
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?)?\s*(Z|[+-]\d{2}:?\d{2})?$/i.exec(t);
  if (m) {
    const [, y, mo, d, h = '0', mi = '0', s = '0', frac = '0', zone] = m;
    let ms = Date.UTC(Number(y), Number(mo) - 1, Number(d), Number(h), Number(mi), Number(s), Number(`0.${frac}`) * 1000);
    if (zone && zone.toUpperCase() !== 'Z') {
      const sign = zone[0] === '-' ? -1 : 1;
      const digits = zone.slice(1).replace(':', '');
      ms -= sign * (Number(digits.slice(0, 2)) * 60 + Number(digits.slice(2))) * 60_000;
    }
    return ms / 1000;
  }
  return Date.parse(t) / 1000;
}

/** A period's time as ISO 8601 UTC with milliseconds and "Z". */
export function periodIsoTime(period: TimePeriod): string {
  const fromText = parseUtcSeconds(period.formatted_time);
  const seconds = Number.isFinite(fromText) ? fromText : period.timestamp;
  return new Date(seconds * 1000).toISOString();
}

/** "Timestamp, {name}", then one line per period with its value (0 for the template); no line feed at the end. */
export function seriesCsv(displayName: string, periods: readonly TimePeriod[], points?: readonly TimeseriesPoint[]): string {
  const byPeriod = new Map(points?.map((p) => [p.period_index, p.value]));
  const lines = [`Timestamp, ${csvTextField(displayName)}`];
  for (const period of periods) {
    const value = points ? byPeriod.get(period.period_index) : 0;
    lines.push(`${periodIsoTime(period)}, ${value === null || value === undefined ? '' : String(value)}`);
  }
  return lines.join('\n');
}

/** "Max Capacity Factor" → "max_capacity_factor_template.csv". */
export function csvFileName(displayName: string, suffix: string): string {
  return `${displayName.replace(/\s+/g, '_').toLowerCase()}_${suffix}.csv`;
}

export interface SkippedLine {
  /** 1-based line number in the file (the header is line 1). */
  line: number;
  text: string;
  reason: string;
}

export interface CsvImport {
  points: TimeseriesPoint[];
  skipped: SkippedLine[];
}

function splitLine(line: string): string[] {
  if (!line.includes('"')) return line.split(',').map((f) => f.trim());
  const fields: string[] = [];
  let current = '';
  let quoted = false;
  for (const ch of line) {
    if (ch === '"') quoted = !quoted;
    else if (ch === ',' && !quoted) {
      fields.push(current.trim());
      current = '';
    } else current += ch;
  }
  fields.push(current.trim());
  return fields;
}

/** Reads the lines after the header; each line fills the first free period within 60 s of its time. */
export function importSeriesCsv(text: string, periods: readonly TimePeriod[]): CsvImport {
  const lines = text.trim().split('\n');
  const points: TimeseriesPoint[] = [];
  const skipped: SkippedLine[] = [];
  const takenBy = new Map<number, number>();
  const ordered = [...periods].sort((a, b) => a.period_index - b.period_index);
  for (let i = 1; i < lines.length; i++) {
    const raw = lines[i].replace(/\r$/, '');
    const lineNo = i + 1;
    const skip = (reason: string) => skipped.push({ line: lineNo, text: raw, reason });
    const fields = splitLine(raw);
    if (fields.length < 2) {
      skip('fewer than two fields');
      continue;
    }
    const valueText = fields[1].replace(/,/g, '') || '0';
    const seconds = parseUtcSeconds(fields[0]);
    const value = Number.parseFloat(valueText);
    if (!Number.isFinite(seconds)) {
      skip(`time "${fields[0]}" is not a date`);
      continue;
    }
    if (!Number.isFinite(value)) {
      skip(`value "${fields[1]}" is not a number`);
      continue;
    }
    const near = ordered.filter((p) => Math.abs(p.timestamp - seconds) < 60);
    if (near.length === 0) {
      skip('no period of the network at this time');
      continue;
    }
    const free = near.find((p) => !takenBy.has(p.period_index));
    if (!free) {
      skip(`period already given on line ${takenBy.get(near[0].period_index)}`);
      continue;
    }
    takenBy.set(free.period_index, lineNo);
    points.push({ timestamp: free.timestamp, period_index: free.period_index, value });
  }
  points.sort((a, b) => a.period_index - b.period_index);
  return { points, skipped };
}
