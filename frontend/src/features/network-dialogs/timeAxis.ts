// The time axis as the network dialogs edit it: dates (YYYY-MM-DD) and times
// (HH:MM:SS) read as UTC, a resolution typed as a value and a unit, and the
// number of periods a network gets from them.
//
// The count is the one create_network_database makes: one period per step
// from the start while before the end, so a span that is not a whole number
// of steps still gets a period for its last part (a year from 00:00:00 to
// 23:59:59 at one hour has 8760 periods). The dates and times are read as
// strictly as the stored time text is, so that a preview never counts an
// axis that creation would refuse.

export type ResolutionUnit = 'minutes' | 'hours' | 'days';

export const RESOLUTION_UNITS: Array<{ value: ResolutionUnit; label: string }> = [
  { value: 'minutes', label: 'Minutes' },
  { value: 'hours', label: 'Hours' },
  { value: 'days', label: 'Days' },
];

const MINUTES_PER_UNIT: Record<ResolutionUnit, number> = { minutes: 1, hours: 60, days: 1440 };

/** The longest time axis a network may have. */
export const MAX_TIME_PERIODS = 2_000_000;

/** The largest resolution the native side takes (a 32-bit count of minutes). */
const MAX_RESOLUTION_MINUTES = 2 ** 31 - 1;

/**
 * The resolution in whole minutes: the value's leading whole number (0 when
 * it starts with no digit) times the unit. Leading blanks are skipped.
 */
export function resolutionMinutes(value: string, unit: ResolutionUnit): number {
  const digits = /^\s*(\d+)/.exec(value)?.[1];
  if (digits === undefined) return 0;
  return Number.parseInt(digits, 10) * MINUTES_PER_UNIT[unit];
}

/** The value and unit that show a stored ISO 8601 resolution ("PT1H", "PT30M", "P1D"); 1 hour otherwise. */
export function resolutionFromIso(resolution: string | null | undefined): { value: string; unit: ResolutionUnit } {
  const text = resolution ?? '';
  const read = (letter: string, unit: ResolutionUnit) => {
    const digits = /(\d+)$/.exec(text.slice(0, text.indexOf(letter)))?.[1];
    return digits ? { value: digits, unit } : null;
  };
  if (text.includes('H')) return read('H', 'hours') ?? { value: '1', unit: 'hours' };
  if (text.includes('M')) return read('M', 'minutes') ?? { value: '1', unit: 'hours' };
  if (text.includes('D')) return read('D', 'days') ?? { value: '1', unit: 'hours' };
  return { value: '1', unit: 'hours' };
}

/** Milliseconds since 1970 of a date and a time read as UTC, or null when either is not a real one. */
export function utcMillis(date: string, time: string): number | null {
  const d = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(date);
  const t = /^(\d{1,2}):(\d{1,2}):(\d{1,2})$/.exec(time);
  if (!d || !t) return null;
  const [year, month, day] = [Number(d[1]), Number(d[2]), Number(d[3])];
  const [hour, minute, second] = [Number(t[1]), Number(t[2]), Number(t[3])];
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return null;
  const at = new Date(0);
  at.setUTCFullYear(year, month - 1, day);
  at.setUTCHours(hour, minute, second, 0);
  // A day past the month's end (2025-02-29) rolls over: not a real date.
  if (at.getUTCFullYear() !== year || at.getUTCMonth() !== month - 1 || at.getUTCDate() !== day) return null;
  return at.getTime();
}

/** Periods from start (inclusive) while before end, one per step; 0 for an empty span. */
export function countPeriods(startMs: number, endMs: number, minutes: number): number {
  const span = endMs - startMs;
  const step = minutes * 60_000;
  if (span <= 0 || step <= 0) return 0;
  return Math.ceil(span / step);
}

export interface AxisFields {
  startDate: string;
  startTime: string;
  endDate: string;
  endTime: string;
  resolutionValue: string;
  resolutionUnit: ResolutionUnit;
}

/** What the fields give: the periods they make, or why they make no network. */
export type AxisCheck =
  | { ok: true; periods: number; minutes: number; startMs: number; endMs: number }
  | { ok: false; reason: string };

export const END_NOT_AFTER_START = 'End time must be after start time';

export function checkAxis(fields: AxisFields): AxisCheck {
  const startMs = utcMillis(fields.startDate, fields.startTime);
  if (startMs === null) return { ok: false, reason: 'Start date or time is not valid (YYYY-MM-DD, HH:MM:SS)' };
  const endMs = utcMillis(fields.endDate, fields.endTime);
  if (endMs === null) return { ok: false, reason: 'End date or time is not valid (YYYY-MM-DD, HH:MM:SS)' };
  const minutes = resolutionMinutes(fields.resolutionValue, fields.resolutionUnit);
  if (minutes <= 0) return { ok: false, reason: 'Time resolution must be positive' };
  if (minutes > MAX_RESOLUTION_MINUTES) return { ok: false, reason: 'Time resolution is too large' };
  if (endMs <= startMs) return { ok: false, reason: END_NOT_AFTER_START };
  const periods = countPeriods(startMs, endMs, minutes);
  if (periods > MAX_TIME_PERIODS) {
    return {
      ok: false,
      reason: `Time axis too long: ${periods.toLocaleString('en-US')} periods; a network has at most ${MAX_TIME_PERIODS.toLocaleString('en-US')}`,
    };
  }
  return { ok: true, periods, minutes, startMs, endMs };
}

/** The preview line under the dates. */
export function previewText(check: AxisCheck): string {
  return check.ok ? `${check.periods} periods` : `Invalid: ${check.reason}`;
}

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** YYYY-MM-DD of the UTC calendar day of a moment. */
export function utcDate(ms: number): string {
  const at = new Date(ms);
  return `${pad(at.getUTCFullYear(), 4)}-${pad(at.getUTCMonth() + 1)}-${pad(at.getUTCDate())}`;
}

/** 1 January and 31 December of the local calendar's current year. */
export function defaultYear(now: Date = new Date()): { startDate: string; endDate: string } {
  const year = pad(now.getFullYear(), 4);
  return { startDate: `${year}-01-01`, endDate: `${year}-12-31` };
}

/** A stored time ("2024-01-01 00:00:00", or an ISO text) as its date and time fields, untouched by the local zone. */
export function splitStoredTime(stored: string | null | undefined): { date: string; time: string } | null {
  const m = /^(\d{4}-\d{2}-\d{2})[ T](\d{2}:\d{2}:\d{2})/.exec(stored ?? '');
  return m ? { date: m[1], time: m[2] } : null;
}

/** An ISO 8601 UTC text with milliseconds ("2024-01-01T00:00:00.000Z"). */
export function isoUtc(ms: number): string {
  return new Date(ms).toISOString();
}
