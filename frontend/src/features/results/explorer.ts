// The Data Explorer's data: the catalogue of every component timeseries of
// one type in one scenario, the identity of a series, fetching its points,
// and the rows of its line chart over the time window.
import { COMPONENT_KINDS, command, type AttributeValue, type ComponentType, type Id, type Scenario, type TimeseriesPoint } from '@/bridge';
import type { DispatchChartRow } from './dispatch';
import { goldenHue, type ChartRow } from './charts/series';

/** Every kind but the constraints, in the kinds table's order. */
export const EXPLORER_TYPES: readonly ComponentType[] = COMPONENT_KINDS.filter((k) => k.type !== 'CONSTRAINT').map((k) => k.type);

export interface ExplorerSeriesInfo {
  componentType: ComponentType;
  componentId: Id;
  componentName: string;
  attributeName: string;
  displayName: string;
  unit: string | null;
  isInput: boolean;
  scenarioId: Id | null;
  scenarioName: string;
}

export interface AddedSeries {
  id: string;
  info: ExplorerSeriesInfo;
  /** The results the series was added under (file and current scenario); after they change it shows no values. */
  epoch: string;
}

export const seriesId = (info: ExplorerSeriesInfo) =>
  [info.componentType, info.componentId, info.attributeName, info.scenarioId ?? 'main'].join('_');
export const seriesCacheKey = (info: ExplorerSeriesInfo) => [info.componentId, info.attributeName, info.scenarioId ?? 'main'].join('_');
export const seriesLabel = (info: ExplorerSeriesInfo) => `${info.displayName} (${info.scenarioName || 'Main'})`;

/** The explorer scenario's name: "Main" for none, "Unknown" for one the network does not hold. */
export function scenarioName(scenarios: readonly Scenario[], scenarioId: Id | null): string {
  if (scenarioId === null) return 'Main';
  return scenarios.find((s) => s.id === scenarioId)?.name ?? 'Unknown';
}

/** "max_hours" → "Max Hours". */
const titleCase = (name: string) =>
  name
    .split('_')
    .join(' ')
    .replace(/\b\w/g, (c) => c.toUpperCase());

function hasPoints(value: AttributeValue): value is Extract<AttributeValue, { Timeseries: unknown } | { TimeseriesLazy: unknown }> {
  if ('Timeseries' in value) return value.Timeseries.length > 0;
  if ('TimeseriesLazy' in value) return value.TimeseriesLazy.length > 0;
  return false;
}

/** Every timeseries attribute with points of every component of the type, in the scenario. */
export async function loadCatalogue(
  dbPath: string,
  networkId: Id,
  componentType: ComponentType,
  scenarioId: Id | null,
  scenarios: readonly Scenario[],
): Promise<ExplorerSeriesInfo[]> {
  const [rules, components] = await Promise.all([
    command('list_validation_rules', { dbPath, componentType }),
    command('get_components_with_attributes_scenario_aware', { dbPath, networkId, componentType, attributes: [], scenarioId }),
  ]);
  const byName = new Map(rules.map((rule) => [rule.attribute_name, rule]));
  const name = scenarioName(scenarios, scenarioId);
  const entries: ExplorerSeriesInfo[] = [];
  for (const { component, attributes } of components)
    for (const [attributeName, value] of Object.entries(attributes)) {
      if (!hasPoints(value)) continue;
      const rule = byName.get(attributeName);
      entries.push({
        componentType,
        componentId: component.id,
        componentName: component.name,
        attributeName,
        displayName: `${component.name} - ${rule?.display_name ?? titleCase(attributeName)}`,
        unit: 'TimeseriesLazy' in value ? value.TimeseriesLazy.unit : null,
        isInput: rule?.is_input ?? false,
        scenarioId,
        scenarioName: name,
      });
    }
  return entries;
}

/** A series' points: a stored series whole, a lazy one read in full; no points for a static value. */
export async function loadSeriesPoints(dbPath: string, info: ExplorerSeriesInfo): Promise<TimeseriesPoint[]> {
  const args = { dbPath, componentId: info.componentId, attributeName: info.attributeName, scenarioId: info.scenarioId };
  try {
    const value = await command('get_attribute', args);
    if ('Timeseries' in value) return value.Timeseries;
    if ('TimeseriesLazy' in value) return await command('get_timeseries_attribute', args);
    return [];
  } catch (error) {
    if (info.isInput) console.error(`Failed to fetch timeseries data for ${info.displayName}:`, error);
    else console.warn(`No results data found for ${info.displayName} (${info.scenarioName})`, error);
    throw error;
  }
}

/** period_index → value, for looking a series up row by row. */
export function indexPoints(points: readonly TimeseriesPoint[]): Map<number, number | null> {
  return new Map(points.map((p) => [p.period_index, p.value]));
}

/** The explorer's rows: the window's periods, each series' value at that period or null. */
export function explorerRows(
  windowRows: readonly DispatchChartRow[],
  added: readonly AddedSeries[],
  indexes: ReadonlyMap<string, Map<number, number | null>>,
): ChartRow[] {
  if (added.length === 0) return [];
  return windowRows.map((row) => {
    const out: ChartRow = { hour: row.hour, timestamp: row.timestamp, period_index: row.period_index };
    for (const series of added) out[series.id] = indexes.get(series.id)?.get(row.period_index) ?? null;
    return out;
  });
}

/** The colours of added series number i: line, and the chip's background, border, text and dot. */
export function seriesColours(i: number) {
  const h = goldenHue(i);
  return {
    line: `hsl(${h}, 65%, 50%)`,
    background: `hsl(${h}, 75%, 97%)`,
    border: `hsl(${h}, 75%, 85%)`,
    text: `hsl(${h}, 75%, 30%)`,
    dot: `hsl(${h}, 75%, 50%)`,
  };
}
