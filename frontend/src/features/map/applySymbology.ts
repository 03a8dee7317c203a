// The symbology pass: reads what the settings style by (one attribute call for
// all components, one statistics call per type and stored-timeseries
// attribute, the carrier colours), writes it onto the features, then sets the
// paint and layout values of every network layer.
import type { FeatureCollection } from 'geojson';
import type { ExpressionSpecification, FilterSpecification, GeoJSONSource, Map as MapLibreMap } from 'maplibre-gl';
import { EDGE_KEYS, NODE_KEYS, command, type AttributeValue, type ComponentType, type TimeseriesStatistics } from '@/bridge';
import type { NetworkMapData } from '@/features/network-manager';
import { COMPONENT_STYLE_DEFAULTS, type KindSymbology, type LayerVisibility, type SymbologySettings } from '@/features/symbology';
import { enrichmentOf, type SymbologyData } from './enrich';
import {
  EDGE_ARROWS,
  EDGES,
  POINT_KINDS,
  circleLayerId,
  labelLayerId,
  labelOpacity,
  outlineLayerId,
  sourceId,
  symbolLayerId,
  type NetworkFeatures,
  type PointKind,
  VISIBILITY_KEY,
} from './layers';
import { buildPaintExpression, getIconIdForSymbol, getLayerTypeForSymbol, getLineDashArray, type PaintValue } from './paint';


export interface SymbologyContext {
  map: MapLibreMap;
  data: NetworkMapData;
  /** The features as the drawing built them; the pass writes enriched copies. */
  features: NetworkFeatures;
  settings: SymbologySettings;
  dbPath: string | null;
  scenarioId: number | null;
  visibility: LayerVisibility;
}

type Kind = PointKind | 'line' | 'link';
const KINDS: Kind[] = [...NODE_KEYS, ...EDGE_KEYS];

/** The settings the pass works with: a base per kind, the network's entry over it. */
export function effectiveSettings(settings: SymbologySettings): Record<Kind, KindSymbology> {
  const out = {} as Record<Kind, KindSymbology>;
  for (const kind of KINDS) {
    const d = COMPONENT_STYLE_DEFAULTS[kind];
    const base: KindSymbology = {
      colorBy: null,
      sizeBy: null,
      minWidth: 1,
      maxWidth: 10,
      defaultColor: d.defaultColor,
      defaultSize: d.defaultSize,
      ...(kind === 'line' || kind === 'link' ? { showArrows: true } : { symbol: d.symbol }),
    };
    out[kind] = { ...base, ...settings[kind] };
  }
  return out;
}

/** The attributes to read: every colorBy and sizeBy but "carrier" and "usage", plus p0 and the ratings for flows. */
export function neededAttributes(effective: Record<Kind, KindSymbology>) {
  const needed = new Set<string>();
  let averageFlow = false;
  let usage = false;
  for (const kind of KINDS) {
    const e = effective[kind];
    for (const by of [e.colorBy, e.sizeBy]) if (by && by !== 'carrier' && by !== 'usage') needed.add(by);
    if (kind === 'line' || kind === 'link') {
      if (e.showArrows !== false && e.arrowDirection === 'average_power_flow') averageFlow = true;
      if (e.colorBy === 'usage' || e.sizeBy === 'usage') usage = true;
    }
  }
  if (averageFlow || usage) needed.add('p0');
  if (usage) {
    needed.add('s_nom');
    needed.add('p_nom');
  }
  const carriers = KINDS.some((k) => effective[k].colorBy === 'carrier');
  return { needed, averageFlow, usage, carriers };
}

/** The layers a point kind is drawn with under its entry: circle or symbol layers, and its label. */
export function layersInUse(kind: PointKind, entry: KindSymbology, map: MapLibreMap): string[] {
  const shapes = getLayerTypeForSymbol(entry.symbol ?? 'circle', map) === 'circle' ? [circleLayerId(kind)] : [outlineLayerId(kind), symbolLayerId(kind)];
  return [...shapes, labelLayerId(kind)];
}

/**
 * Shows, by the visibility object, the layers that the settings draw with and
 * hides all others: a point kind's circle or symbol layers and its label; the
 * edges filtered to lines, links or both; their arrows where either entry
 * shows arrows. Values already set are left alone, so that a layer's tiles
 * are laid out again only when something changed.
 */
export function applyLayerVisibility(map: MapLibreMap, settings: SymbologySettings, visibility: LayerVisibility): void {
  const effective = effectiveSettings(settings);
  const set = (id: string, shown: boolean) => {
    if (map.getLayer(id)) map.setLayoutProperty(id, 'visibility', shown ? 'visible' : 'none');
  };
  for (const kind of POINT_KINDS) {
    const used = new Set(layersInUse(kind, effective[kind], map));
    const on = visibility[VISIBILITY_KEY[kind]] !== false;
    for (const id of [circleLayerId(kind), outlineLayerId(kind), symbolLayerId(kind), labelLayerId(kind)]) set(id, on && used.has(id));
  }
  const conditions: ExpressionSpecification[] = [];
  if (visibility.lines) conditions.push(['==', ['get', 'component_type'], 'LINE']);
  if (visibility.links) conditions.push(['==', ['get', 'component_type'], 'LINK']);
  if (conditions.length > 0) {
    const filter: FilterSpecification = conditions.length === 1 ? conditions[0] : ['any', ...conditions];
    for (const id of [EDGES, EDGE_ARROWS]) if (map.getLayer(id)) map.setFilter(id, filter);
  }
  const arrows = effective.line.showArrows !== false || effective.link.showArrows !== false;
  set(EDGES, conditions.length > 0);
  set(EDGE_ARROWS, conditions.length > 0 && arrows);
}

async function readData(ctx: SymbologyContext, effective: Record<Kind, KindSymbology>): Promise<SymbologyData | null> {
  const { needed, averageFlow, usage, carriers } = neededAttributes(effective);
  const data: SymbologyData = { attributes: new Map(), statistics: new Map(), carriers: null, needed, averageFlow, usage };
  if (!ctx.dbPath || (needed.size === 0 && !carriers)) return null;
  const networkId = ctx.data.network_id;
  const dbPath = ctx.dbPath;
  const statistics = (componentType: ComponentType, attributeName: string): Promise<[string, TimeseriesStatistics[]]> =>
    command('get_timeseries_statistics', { dbPath, networkId, componentType, attributeName, scenarioId: ctx.scenarioId })
      .then((rows): [string, TimeseriesStatistics[]] => [attributeName, rows])
      .catch((error) => {
        console.error(`Failed to fetch lazy timeseries for ${attributeName} on component type ${componentType}`, error);
        return [attributeName, []];
      });
  // The flow p0 is an output stored as a timeseries only: its figures come
  // straight from the statistics of lines and links, beside the other reads.
  const flows = needed.has('p0') ? [statistics('LINE', 'p0'), statistics('LINK', 'p0')] : [];
  const others = [...needed].filter((name) => name !== 'p0');
  const [components, colours, flowRows] = await Promise.all([
    others.length > 0
      ? command('get_components_with_attributes_scenario_aware', {
          dbPath,
          networkId,
          componentType: null,
          attributes: others,
          scenarioId: ctx.scenarioId,
        })
      : Promise.resolve([]),
    carriers
      ? command('get_components_with_carrier_colors', { request: { db_path: dbPath, network_id: networkId, attributes: [] } })
      : Promise.resolve(null),
    Promise.all(flows),
  ]);
  // Other stored timeseries: one statistics call per component type and attribute.
  const lazy = new Map<string, Set<ComponentType>>();
  for (const { component, attributes } of components) {
    data.attributes.set(component.id, attributes);
    for (const [name, value] of Object.entries(attributes))
      if ('TimeseriesLazy' in value) {
        if (!lazy.has(name)) lazy.set(name, new Set());
        lazy.get(name)!.add(component.component_type);
      }
  }
  const reads: Array<Promise<[string, TimeseriesStatistics[]]>> = [];
  for (const [name, types] of lazy) for (const componentType of types) reads.push(statistics(componentType, name));
  for (const [name, rows] of [...flowRows, ...(await Promise.all(reads))]) {
    if (!data.statistics.has(name)) data.statistics.set(name, new Map());
    for (const row of rows) {
      data.statistics.get(name)!.set(row.component_id, row);
      if (name === 'p0') {
        const attributes = data.attributes.get(row.component_id) ?? {};
        attributes.p0 = { TimeseriesLazy: { length: row.count, data_type: 'float', unit: 'MW' } } as AttributeValue;
        data.attributes.set(row.component_id, attributes);
      }
    }
  }
  if (colours) data.carriers = new Map(colours.map((c) => [c.id, c]));
  return data;
}

function enrich<F extends FeatureCollection>(collection: F, data: SymbologyData): F {
  return {
    ...collection,
    features: collection.features.map((f) => {
      const p = f.properties as { id: number; component_type: string };
      return { ...f, properties: { ...p, ...enrichmentOf(data, p.id, p.component_type) } };
    }),
  };
}

const byType = (line: PaintValue | undefined, link: PaintValue | undefined, fallback: PaintValue): ExpressionSpecification =>
  ['match', ['get', 'component_type'], 'LINK', link ?? fallback, 'LINE', line ?? fallback, fallback] as ExpressionSpecification;

const zoomed = (atZero: PaintValue, atTen: PaintValue): ExpressionSpecification =>
  ['interpolate', ['linear'], ['zoom'], 0, atZero, 10, atTen] as ExpressionSpecification;

/** A paint value times a factor (a constant stays a constant). */
const times = (value: PaintValue, factor: number): PaintValue =>
  typeof value === 'number' ? value * factor : (['*', value, factor] as ExpressionSpecification);

/** The sources a pass has written enriched features to, per drawing. */
const enrichedByDrawing = new WeakMap<NetworkFeatures, Set<string>>();
function enrichedSources(features: NetworkFeatures): Set<string> {
  let set = enrichedByDrawing.get(features);
  if (!set) enrichedByDrawing.set(features, (set = new Set()));
  return set;
}

/** Whether an entry's paint reads feature properties that the pass writes. */
function styledByData(entry: KindSymbology, edge: boolean): boolean {
  if (entry.colorBy || entry.sizeBy) return true;
  return edge && entry.showArrows !== false && entry.arrowDirection === 'average_power_flow';
}

/** Runs the pass; false when it could not start (network not on the map). */
export async function applyNetworkSymbology(ctx: SymbologyContext): Promise<boolean> {
  const { map } = ctx;
  const required = POINT_KINDS.flatMap((k) => [circleLayerId(k), outlineLayerId(k), symbolLayerId(k)]);
  if (!required.every((id) => map.getLayer(id))) return false;
  const effective = effectiveSettings(ctx.settings);
  try {
    try {
      const data = await readData(ctx, effective);
      // One write per source, and only to a source whose kinds are styled by
      // data now or were so by an earlier pass (its features go back to the
      // drawing's own); the map's worker tiles every written source anew.
      const enriched = enrichedSources(ctx.features);
      const write = (id: string, plain: FeatureCollection, styled: boolean) => {
        const source = map.getSource(id) as GeoJSONSource | undefined;
        if (!source) return;
        if (data && styled) {
          void source.setData(enrich(plain, data));
          enriched.add(id);
        } else if (enriched.delete(id)) {
          void source.setData(plain);
        }
      };
      write(EDGES, ctx.features.edges, styledByData(effective.line, true) || styledByData(effective.link, true));
      for (const kind of POINT_KINDS) write(sourceId(kind), ctx.features.points[kind], styledByData(effective[kind], false));
    } catch (error) {
      console.error('🎨 [NewSymbology] Failed to fetch attribute data:', error);
    }
    applyLayerVisibility(map, ctx.settings, ctx.visibility);

    const line = effective.line;
    const link = effective.link;
    if (map.getLayer(EDGES)) {
      map.setPaintProperty(EDGES, 'line-color', byType(buildPaintExpression(line, 'line-color'), buildPaintExpression(link, 'line-color'), '#888888'));
      map.setPaintProperty(EDGES, 'line-width', byType(buildPaintExpression(line, 'line-width'), buildPaintExpression(link, 'line-width'), 2));
      map.setPaintProperty(EDGES, 'line-opacity', 1);
      map.setPaintProperty(EDGES, 'line-dasharray', getLineDashArray(link.lineType));
    }
    if (map.getLayer(EDGE_ARROWS)) {
      if (line.showArrows !== false || link.showArrows !== false) {
        const arrowSize = (entry: KindSymbology): PaintValue => {
          const width = buildPaintExpression(entry, 'line-width') ?? 2;
          // 1..10 px of line width → 0.8..2 of icon size, clamped.
          return typeof width === 'number'
            ? Math.min(2, Math.max(0.8, 0.8 + ((width - 1) * 1.2) / 9))
            : (['min', 2, ['max', 0.8, ['+', 0.8, ['/', ['*', ['-', width, 1], 1.2], 9]]]] as ExpressionSpecification);
        };
        const rotation = (entry: KindSymbology): PaintValue =>
          entry.arrowDirection === 'average_power_flow'
            ? (['case', ['has', 'average_p0'], ['case', ['<', ['get', 'average_p0'], 0], 270, 90], 90] as ExpressionSpecification)
            : 90;
        map.setLayoutProperty(EDGE_ARROWS, 'icon-size', byType(arrowSize(line), arrowSize(link), 1.2));
        map.setLayoutProperty(EDGE_ARROWS, 'icon-rotate', byType(rotation(line), rotation(link), 90));
        map.setPaintProperty(EDGE_ARROWS, 'icon-opacity', byType(line.showArrows !== false ? 1 : 0, link.showArrows !== false ? 1 : 0, 0));
        map.setPaintProperty(
          EDGE_ARROWS,
          'icon-color',
          byType(buildPaintExpression(line, 'line-color'), buildPaintExpression(link, 'line-color'), '#666666'),
        );
      }
    }

    // Which layers show is set above (applyLayerVisibility); here their looks.
    for (const kind of POINT_KINDS) {
      const entry = effective[kind];
      const visible = ctx.visibility[VISIBILITY_KEY[kind]] !== false ? 'visible' : 'none';
      const colour = (buildPaintExpression(entry, 'circle-color') ?? entry.defaultColor ?? '#888888') as string | ExpressionSpecification;
      const circle = circleLayerId(kind);
      const outline = outlineLayerId(kind);
      const symbol = symbolLayerId(kind);
      const hideSymbols = () => {
        for (const id of [outline, symbol]) {
          map.setPaintProperty(id, 'icon-opacity', 0);
          map.setLayoutProperty(id, 'visibility', 'none');
        }
      };
      if (getLayerTypeForSymbol(entry.symbol ?? 'circle', map) === 'circle') {
        const m = entry.defaultSize ?? 8;
        const size = entry.sizeBy ? (buildPaintExpression(entry, 'circle-radius') ?? m) : m;
        map.setPaintProperty(circle, 'circle-color', colour);
        map.setPaintProperty(circle, 'circle-radius', zoomed(times(size, 0.3), size));
        map.setPaintProperty(circle, 'circle-opacity', 0.9);
        map.setPaintProperty(circle, 'circle-stroke-opacity', 0.9);
        map.setPaintProperty(circle, 'circle-stroke-color', '#ffffff');
        map.setPaintProperty(circle, 'circle-stroke-width', zoomed(0.3 * m * 0.14, m * 0.14));
        for (const id of [outline, symbol]) map.setPaintProperty(id, 'icon-opacity', 0);
      } else {
        const y = entry.defaultSize ?? 8;
        const icon = getIconIdForSymbol(entry.symbol, map);
        try {
          map.setLayoutProperty(outline, 'icon-image', icon);
          map.setLayoutProperty(outline, 'icon-size', zoomed((0.3 * 1.3 * y) / 8, (1.3 * y) / 8));
          map.setPaintProperty(outline, 'icon-color', '#ffffff');
          map.setPaintProperty(outline, 'icon-opacity', 0.9);
          const size = entry.sizeBy ? (buildPaintExpression(entry, 'circle-radius') ?? y) : y;
          map.setLayoutProperty(symbol, 'icon-image', icon);
          map.setLayoutProperty(symbol, 'icon-size', zoomed(times(size, 0.3 / 8), times(size, 1 / 8)));
          map.setPaintProperty(symbol, 'icon-color', colour);
          map.setPaintProperty(symbol, 'icon-opacity', 0.9);
          map.setPaintProperty(circle, 'circle-opacity', 0);
          map.setPaintProperty(circle, 'circle-stroke-opacity', 0);
        } catch (error) {
          console.error(`❌ Failed to set up symbol layer for ${kind}`, error);
          console.warn(`🔄 Falling back to circle layer for ${kind}`);
          map.setPaintProperty(circle, 'circle-color', colour);
          map.setPaintProperty(circle, 'circle-radius', y);
          map.setPaintProperty(circle, 'circle-opacity', 0.9);
          map.setPaintProperty(circle, 'circle-stroke-opacity', 0.9);
          map.setPaintProperty(circle, 'circle-stroke-color', '#ffffff');
          map.setPaintProperty(circle, 'circle-stroke-width', 1);
          map.setLayoutProperty(circle, 'visibility', visible);
          hideSymbols();
        }
      }
      const label = labelLayerId(kind);
      if (map.getLayer(label)) {
        map.setPaintProperty(label, 'text-color', '#374151');
        map.setPaintProperty(label, 'text-halo-color', '#ffffff');
        map.setPaintProperty(label, 'text-halo-width', 1);
        map.setPaintProperty(label, 'text-opacity', labelOpacity(kind));
      }
    }
  } catch (error) {
    console.error('Error applying symbology:', error);
  }
  return true;
}
