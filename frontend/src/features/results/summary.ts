// What the stored solve results say: the key figures of the whole horizon
// or of one year, how each is written on its card, and the installed
// capacity by carrier for the capacity mix. The results' JSON is the
// analysis backend's; only the members named here are read.
import type { SolveResult, SolveResultByYear } from '@/bridge';
import { goldenHue, UNMET_LOAD, type ChartRow, type ChartSeries } from './charts/series';
import type { MixChart } from './dispatch';

export type SummaryYear = 'all' | number;

export interface ResultsSummary {
  totalCost: number;
  generation: number;
  unmetLoadPercentage: number;
  solveTime: number;
  emissions: number;
  detailedResults: unknown;
}

type Json = Record<string, unknown>;

const member = (value: unknown, ...path: string[]): unknown =>
  path.reduce<unknown>((at, key) => (at !== null && typeof at === 'object' ? (at as Json)[key] : undefined), value);

/** A figure, or 0 when absent. Anything else the backend wrote is kept, and shown as its text. */
const figure = (value: unknown): number => (value === undefined || value === null ? 0 : (value as number));

function parseResults(text: string | null | undefined, failure: string): Json | null {
  if (!text) return null;
  try {
    return JSON.parse(text) as Json;
  } catch (error) {
    console.error(failure, error);
    return null;
  }
}

export function buildSummary(
  result: SolveResult | null | undefined,
  years: readonly SolveResultByYear[],
  year: SummaryYear,
): ResultsSummary | null {
  if (!result && years.length === 0) return null;
  let parsed: Json | null;
  if (year === 'all') parsed = parseResults(result?.results_json, 'Failed to parse overall solve results:');
  else parsed = parseResults(years.find((y) => y.year === year)?.results_json, `Failed to parse solve results for year ${year}:`);
  if (!parsed) return null;
  const core = member(parsed, 'network_statistics', 'core_summary');
  const custom = member(parsed, 'network_statistics', 'custom_statistics');
  return {
    totalCost: figure(member(core, 'total_cost')),
    generation: figure(member(core, 'total_generation_mwh')),
    unmetLoadPercentage: figure(member(custom, 'unmet_load_percentage')),
    emissions: figure(member(custom, 'total_emissions_tons_co2')),
    solveTime: figure(result?.solve_time_seconds),
    detailedResults: parsed,
  };
}

const isNumber = (v: unknown): v is number => typeof v === 'number' && !Number.isNaN(v);
const oneDecimalGrouped = new Intl.NumberFormat('en-US', { minimumFractionDigits: 1, maximumFractionDigits: 1 });

/**
 * A cost in the currency's units, scaled to thousands (K), millions (M) or
 * billions (B) by its size, with one decimal and en-US digit grouping:
 * 48000 → "48.0K", 1234567 → "1.2M", 2.5e12 → "2,500.0B".
 */
export function formatCost(totalCost: number): string {
  if (!isNumber(totalCost)) return String(totalCost);
  const size = Math.abs(totalCost);
  const [divisor, suffix] = size >= 1e9 ? [1e9, 'B'] : size >= 1e6 ? [1e6, 'M'] : size >= 1e3 ? [1e3, 'K'] : [1, ''];
  return `${oneDecimalGrouped.format(totalCost / divisor)}${suffix}`;
}

/** MWh as whole GWh: 1234567 → "1235 GWh". */
export const formatGeneration = (mwh: number) => (isNumber(mwh) ? `${(mwh / 1000).toFixed(0)} GWh` : String(mwh));

export const formatPercentage = (value: number) => (isNumber(value) ? `${value.toFixed(1)}%` : String(value));

/** 45 → "45.0s", 75 → "1.3m", 7200 → "2.0h". */
export function formatSolveTime(seconds: number): string {
  if (!isNumber(seconds)) return String(seconds);
  if (seconds < 60) return `${seconds.toFixed(1)}s`;
  if (seconds < 3600) return `${(seconds / 60).toFixed(1)}m`;
  return `${(seconds / 3600).toFixed(1)}h`;
}

export const formatEmissions = (tons: number) => (isNumber(tons) ? `${tons.toFixed(0)} tCO₂` : String(tons));

/** capacity_by_carrier of a year's results, or null (logged) when it does not parse or has none. */
function yearCapacity(year: SolveResultByYear): Record<string, number> | null {
  const parsed = parseResults(year.results_json, 'Failed to parse year-specific capacity data:');
  const capacity = member(parsed, 'network_statistics', 'custom_statistics', 'capacity_by_carrier');
  return capacity !== null && typeof capacity === 'object' ? (capacity as Record<string, number>) : null;
}

const built = (capacity: Record<string, number> | null) =>
  Object.entries(capacity ?? {}).filter(([carrier, mw]) => carrier !== UNMET_LOAD && typeof mw === 'number' && mw > 0);

/**
 * Installed capacity by carrier: one row per carrier for a single year, one
 * row per year for several. Null when the first year holds no capacity
 * other than unmet load.
 */
export function capacityMix(yearResults: readonly SolveResultByYear[], colours: Record<string, string>): MixChart | null {
  const years = [...yearResults].sort((a, b) => a.year - b.year);
  if (years.length === 0) return null;
  const capacities = years.map(yearCapacity);
  if (built(capacities[0]).length === 0) return null;

  if (years.length === 1) {
    const carriers = built(capacities[0]);
    const series: ChartSeries[] = carriers.map(([carrier]) => ({ key: carrier, label: carrier, color: colours[carrier] ?? '#8884d8' }));
    const rows: ChartRow[] = carriers.map(([carrier, mw]) => ({ category: carrier, [carrier]: mw }));
    return { years: [years[0].year], rows, series };
  }
  const carriers: string[] = [];
  for (const capacity of capacities) for (const [carrier] of built(capacity)) if (!carriers.includes(carrier)) carriers.push(carrier);
  const series: ChartSeries[] = carriers.map((carrier, i) => ({
    key: carrier,
    label: carrier,
    color: colours[carrier] ?? `hsl(${goldenHue(i)}, 70%, 50%)`,
  }));
  const rows: ChartRow[] = years.map((year, y) => ({
    category: String(year.year),
    ...Object.fromEntries(carriers.map((carrier) => [carrier, figure(capacities[y]?.[carrier])])),
  }));
  return { years: years.map((y) => y.year), rows, series };
}

export interface BarItem {
  category: string;
  value: number;
  color: string;
}

/** The bars of a single-year chart: each row's value under the series named by its category; none at or below 0, no "Import". */
export function singleYearItems(mix: MixChart): BarItem[] {
  return mix.rows
    .map((row) => {
      const category = String(row.category);
      const series = mix.series.find((s) => s.key === category || s.label === category);
      const value = series ? row[series.key] : undefined;
      return { category, value: typeof value === 'number' ? value : 0, color: series?.color ?? '#8884d8' };
    })
    .filter((item) => item.value > 0 && item.category !== 'Import');
}
