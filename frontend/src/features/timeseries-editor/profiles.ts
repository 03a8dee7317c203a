// Synthetic profiles over a network's time periods, and the network's time
// range as the outside data services want it. Hours and days are read in UTC.
import type { NetworkInfo, TimePeriod, TimeseriesPoint } from '@/bridge';

export type SyntheticPattern = 'constant' | 'daily_variation' | 'seasonal' | 'random_walk' | 'linear_trend';

export const SYNTHETIC_PATTERNS: ReadonlyArray<{ value: SyntheticPattern; label: string }> = [
  { value: 'constant', label: 'Constant' },
  { value: 'daily_variation', label: 'Daily Variation' },
  { value: 'seasonal', label: 'Seasonal' },
  { value: 'random_walk', label: 'Random Walk' },
  { value: 'linear_trend', label: 'Linear Trend' },
];

export interface ProfileParams {
  baseValue: number;
  amplitude: number;
  startValue: number;
  endValue: number;
}

export const DEFAULT_PROFILE: Readonly<ProfileParams> = { baseValue: 100, amplitude: 20, startValue: 0, endValue: 100 };

export interface UtcParts {
  year: number;
  month: number;
  day: number;
  hour: number;
  /** 1 January is 1. */
  dayOfYear: number;
}

export function utcParts(timestampSeconds: number): UtcParts {
  const d = new Date(timestampSeconds * 1000);
  const year = d.getUTCFullYear();
  const dayOfYear = Math.floor((Date.UTC(year, d.getUTCMonth(), d.getUTCDate()) - Date.UTC(year, 0, 1)) / 86_400_000) + 1;
  return { year, month: d.getUTCMonth() + 1, day: d.getUTCDate(), hour: d.getUTCHours(), dayOfYear };
}

/** One value per period (never below 0); `random` draws in [0, 1). */
export function generateProfile(
  pattern: SyntheticPattern,
  params: ProfileParams,
  periods: readonly TimePeriod[],
  random: () => number = Math.random,
): TimeseriesPoint[] {
  const { baseValue: B, amplitude: A, startValue: S, endValue: E } = params;
  const n = periods.length;
  return periods.map((p) => {
    const { hour: h, dayOfYear: d } = utcParts(p.timestamp);
    const i = p.period_index;
    let v: number;
    switch (pattern) {
      case 'constant':
        v = B;
        break;
      case 'daily_variation':
        v = h < 6 || h > 18 ? 0 : (B + A) * Math.sin((Math.PI * (h - 6)) / 12);
        break;
      case 'seasonal':
        v = B + A * Math.sin((2 * Math.PI * (d - 172)) / 365);
        break;
      case 'random_walk':
        v = B + (random() - 0.5) * A;
        break;
      case 'linear_trend':
        // A single period takes the start value.
        v = n > 1 ? S + ((E - S) * i) / (n - 1) : S;
        break;
    }
    return { timestamp: p.timestamp, period_index: p.period_index, value: Math.max(0, v) };
  });
}

/** The services' resolution code of an ISO 8601 duration (or minutes): PT1H → "1H", PT30M → "30T", P1D → "1D". */
export function resolutionCode(resolution: string | number | null | undefined): string {
  if (typeof resolution === 'number' || (typeof resolution === 'string' && /^\d+$/.test(resolution))) {
    const m = Number(resolution);
    if (m < 60) return `${m}T`;
    if (m % 1440 === 0) return `${m / 1440}D`;
    if (m % 60 === 0) return `${m / 60}H`;
    return `${m}T`;
  }
  const pt = /^PT(\d+)([DHM])$/.exec(resolution ?? '');
  if (pt) return `${pt[1]}${pt[2] === 'M' ? 'T' : pt[2]}`;
  const p = /^P(\d+)D$/.exec(resolution ?? '');
  if (p) return `${p[1]}D`;
  return '1H';
}

export interface NetworkRange {
  years: number;
  startDate: string;
  endDate: string;
  resolution: string;
}

export function networkRange(info: Pick<NetworkInfo, 'start_time' | 'end_time' | 'time_resolution'>): NetworkRange | null {
  if (!info.start_time || !info.end_time || !info.time_resolution) {
    console.warn('Network missing required time information:', info);
    return null;
  }
  const year = (t: string) => Number.parseInt(t.split('-')[0], 10);
  return {
    years: year(info.end_time) - year(info.start_time) + 1,
    startDate: info.start_time.split(' ')[0],
    endDate: info.end_time.split(' ')[0],
    resolution: info.time_resolution,
  };
}

/** The refusal of a start year for a network of that many years, or null when the reanalysis covers it. */
export function startYearProblem(startYear: number, years: number): string | null {
  if (startYear >= 1940 && startYear + years - 1 <= 2024) return null;
  return `ERA5 data is only available from 1940-2024. For your ${years}-year network, please select a start year between 1940 and ${2025 - years}.`;
}
