// What the result charts share: a series, the point reduction before
// drawing, and the label a legend shows for a series.
import { reducePoints } from '@/components/ui';

export interface ChartSeries {
  /** The member of each row holding the series' values; its identity in legends and hidden sets. */
  key: string;
  label: string;
  color: string;
  fillOpacity?: number;
  strokeWidth?: number;
  strokeDasharray?: string;
}

export type ChartRow = Record<string, unknown>;

export const UNMET_LOAD = 'Unmet Load';
export const UNMET_LOAD_LABEL = 'Unmet Load ⚠️';
export const UNMET_LOAD_COLOUR = '#FF0000';

/** At most `maximum` rows: every step-th from the first, then the last row if it was not taken. */
export function downsampleChartData<T>(rows: readonly T[], maximum = 1000): T[] {
  return reducePoints(rows, maximum);
}

/** "Unmet Load" → "Unmet Load ⚠️", "total_demand" → "Total Demand", "solar_pv" → "Solar Pv", "CCGT" → "Ccgt". */
export function formatSeriesLabel(text: string): string {
  if (text === UNMET_LOAD) return UNMET_LOAD_LABEL;
  if (text === 'total_demand') return 'Total Demand';
  if (text === 'load_demand') return 'Load Demand';
  return text
    .split('_')
    .map((part) => (part.length === 0 ? part : part[0].toUpperCase() + part.slice(1).toLowerCase()))
    .join(' ');
}

/** The golden-angle hue of series number i: neighbours far apart on the colour wheel. */
export function goldenHue(i: number): number {
  return (i * 137.5) % 360;
}
