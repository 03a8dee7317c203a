// From the carrier dispatch data to what the charts draw: the stacked
// dispatch rows (steady carriers at the bottom, unmet load on top, charging
// added to the demand line), the carrier colours, each period's length, and
// the dispatch mix as energy per carrier (and per year).
import type { CarrierDispatchData, DispatchPoint } from '@/bridge';
import { goldenHue, UNMET_LOAD, UNMET_LOAD_COLOUR, UNMET_LOAD_LABEL, type ChartRow, type ChartSeries } from './charts/series';

export interface DispatchChartRow {
  hour: string;
  timestamp: number;
  period_index: number;
  load_demand: number;
  total_demand: number;
  [carrier: string]: string | number;
}

export interface DispatchRows {
  rows: DispatchChartRow[];
  /** The carriers with data, bottom of the stack first; "Unmet Load" last when it has data. */
  carriers: string[];
}

const finite = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** A point's label on the time axis: its stored time, or "Period N" without one. */
export function pointLabel(point: Pick<DispatchPoint, 'formatted_time' | 'period_index'>): string {
  return point.formatted_time ? point.formatted_time : `Period ${point.period_index}`;
}

/** Population standard deviation over the mean's size, or the deviation itself when the mean is near 0. */
function variability(values: number[]): number {
  const mean = values.reduce((a, b) => a + b, 0) / values.length;
  const sd = Math.sqrt(values.reduce((a, v) => a + (v - mean) ** 2, 0) / values.length);
  return Math.abs(mean) < 0.001 ? sd : sd / Math.abs(mean);
}

export function buildDispatchRows(data: CarrierDispatchData | null | undefined): DispatchRows {
  const points = data?.dispatch_points ?? [];
  if (points.length === 0) return { rows: [], carriers: [] };

  const totals = new Map<string, number>();
  let unmet = 0;
  for (const point of points)
    for (const [carrier, value] of Object.entries(point.carrier_values)) {
      if (carrier === UNMET_LOAD) unmet += Math.abs(finite(value));
      else totals.set(carrier, (totals.get(carrier) ?? 0) + Math.abs(finite(value)));
    }

  // Map keeps first-met order, and sort is stable: equal variabilities keep it.
  const carriers = [...totals]
    .filter(([, total]) => total > 0.01)
    .map(([carrier]) => ({ carrier, variability: variability(points.map((p) => finite(p.carrier_values[carrier]))) }))
    .sort((a, b) => a.variability - b.variability)
    .map((c) => c.carrier);
  if (unmet > 0.01) carriers.push(UNMET_LOAD);

  const rows = points.map((point) => {
    const load = finite(data?.load_demand[String(point.period_index)]);
    let charging = 0;
    const row: DispatchChartRow = {
      hour: pointLabel(point),
      timestamp: point.timestamp,
      period_index: point.period_index,
      load_demand: load,
      total_demand: 0,
    };
    for (const carrier of carriers) {
      const value = finite(point.carrier_values[carrier]);
      if (carrier === UNMET_LOAD) row[carrier] = Math.max(0, value);
      else {
        row[carrier] = value > 0 ? value : 0;
        if (value < 0) charging += -value;
      }
    }
    row.total_demand = load + charging;
    return row;
  });
  return { rows, carriers };
}

/** Each carrier's colour by name, then the demand lines' and unmet load's. */
export function carrierColourMap(data: CarrierDispatchData | null | undefined): Record<string, string> {
  const map: Record<string, string> = {};
  for (const carrier of data?.carriers ?? []) if (carrier.color) map[carrier.name] = carrier.color;
  map.load_demand = '#4f46e5';
  map.total_demand = '#000000';
  map[UNMET_LOAD] = UNMET_LOAD_COLOUR;
  return map;
}

/** The stacked dispatch's area series: one per carrier with data, unmet load in red. */
export function dispatchAreaSeries(carriers: readonly string[], colours: Record<string, string>): ChartSeries[] {
  return carriers.map((carrier, i) =>
    carrier === UNMET_LOAD
      ? { key: carrier, label: UNMET_LOAD_LABEL, color: UNMET_LOAD_COLOUR, fillOpacity: 0.9, strokeWidth: 2 }
      : { key: carrier, label: carrier, color: colours[carrier] ?? `hsl(${i * 40}, 65%, 50%)`, fillOpacity: 0.8, strokeWidth: 1 },
  );
}

export const TOTAL_DEMAND_SERIES: ChartSeries = { key: 'total_demand', label: 'Total Demand', color: '#000000', strokeWidth: 2 };

/** Seconds of a time step written as the network stores it ("PT1H", "PT30M", "P1D"); null when unreadable. */
export function timeStepSeconds(resolution: string | null | undefined): number | null {
  const m = /^(?:PT(\d+)([HM])|P(\d+)D)$/.exec(resolution ?? '');
  if (!m) return null;
  const seconds = m[3] !== undefined ? Number(m[3]) * 86400 : Number(m[1]) * (m[2] === 'H' ? 3600 : 60);
  return seconds > 0 ? seconds : null;
}

/**
 * The length in hours of each period: up to the next period's start. The
 * last period lasts the network's time step (else as long as the one before
 * it, else an hour). A gap longer than the time step is a break in the axis
 * (the next year of a multi-year model), not a longer period: the period
 * before it lasts one step.
 */
export function periodHours(points: readonly Pick<DispatchPoint, 'timestamp'>[], resolution: string | null | undefined): number[] {
  const step = timeStepSeconds(resolution);
  const fallback = step ?? 3600;
  const hours = points.map((point, i) => {
    if (i + 1 >= points.length) return fallback / 3600;
    const gap = points[i + 1].timestamp - point.timestamp;
    if (gap <= 0) return fallback / 3600;
    return (step !== null && gap > step ? step : gap) / 3600;
  });
  if (step === null && points.length >= 2) hours[points.length - 1] = hours[points.length - 2];
  return hours;
}

/** The calendar year of a period, from its time read as UTC. */
export const utcYear = (timestamp: number) => new Date(timestamp * 1000).getUTCFullYear();

export interface MixChart {
  /** One year: one row per carrier; several: one row per year. */
  years: number[];
  rows: ChartRow[];
  series: ChartSeries[];
}

/**
 * The energy each carrier produced, in GWh: every period's power weighted by
 * the period's length, so that half-hourly or daily periods, and periods of
 * different lengths, add up to energy and not to a sum of powers.
 */
export function dispatchMix(data: CarrierDispatchData | null | undefined, resolution: string | null | undefined): MixChart {
  const points = data?.dispatch_points ?? [];
  const hours = periodHours(points, resolution);
  const years = [...new Set(points.map((p) => utcYear(p.timestamp)))].sort((a, b) => a - b);
  const energy = (carrier: string, year?: number) =>
    points.reduce(
      (sum, p, i) => (year === undefined || utcYear(p.timestamp) === year ? sum + finite(p.carrier_values[carrier]) * hours[i] : sum),
      0,
    ) / 1000;

  const carriers = (data?.carriers ?? []).filter((c) => energy(c.name) > 0);
  const series = carriers.map((c, i) => ({
    key: c.name,
    label: c.nice_name || c.name,
    color: c.color || `hsl(${goldenHue(i)}, 70%, 50%)`,
  }));
  const rows: ChartRow[] =
    years.length <= 1
      ? series.map((s) => ({ category: s.label, [s.key]: energy(s.key) }))
      : years.map((year) => ({ category: String(year), ...Object.fromEntries(series.map((s) => [s.key, energy(s.key, year)])) }));
  return { years, rows, series };
}
