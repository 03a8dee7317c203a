// The map sources and layers that carry a network: the features built from
// the network's map data, the layer catalogue (added fully transparent; the
// symbology pass makes them visible), their removal, the hover connections
// and the symbol images.
import type { FeatureCollection, LineString, Point } from 'geojson';
import type { ExpressionSpecification, GeoJSONSource, LayerSpecification, Map as MapLibreMap } from 'maplibre-gl';
import { NODE_KEYS, type NodeKey } from '@/bridge';
import type { NetworkMapData } from '@/features/network-manager';
import { setLoadedSymbols } from './paint';

/** The kinds drawn as points, each in a source and layers of its own. */
export const POINT_KINDS = NODE_KEYS;
export type PointKind = NodeKey;

/** The layer-visibility key of each point kind. */
export const VISIBILITY_KEY = {
  bus: 'buses',
  generator: 'generators',
  load: 'loads',
  storage_unit: 'storage',
  store: 'stores',
} as const satisfies Record<PointKind, string>;

export const sourceId = (kind: PointKind) => `network-${kind}s`;
export const circleLayerId = (kind: PointKind) => `network-${kind}s-circle`;
export const outlineLayerId = (kind: PointKind) => `network-${kind}s-symbol-outline`;
export const symbolLayerId = (kind: PointKind) => `network-${kind}s-symbol`;
export const labelLayerId = (kind: PointKind) => `network-${kind}-labels`;
export const EDGES = 'network-edges';
export const EDGE_ARROWS = 'network-edge-arrows';
export const HOVER = 'hover-connections';

export interface NodeProperties {
  id: number;
  name: string;
  component_type: string;
  bus_id: string;
  bus0_id: string;
  bus1_id: string;
  [extra: string]: unknown;
}

export interface EdgeProperties {
  id: number;
  name: string;
  component_type: string;
  [extra: string]: unknown;
}

export interface NetworkFeatures {
  edges: FeatureCollection<LineString, EdgeProperties>;
  points: Record<PointKind, FeatureCollection<Point, NodeProperties>>;
}

/** The features of a network: one collection for the edges, one per point kind. */
export function buildNetworkFeatures(data: NetworkMapData): NetworkFeatures {
  const points = Object.fromEntries(POINT_KINDS.map((k) => [k, { type: 'FeatureCollection', features: [] }])) as unknown as NetworkFeatures['points'];
  for (const node of data.nodes) {
    const kind = node.component_type.toLowerCase() as PointKind;
    points[kind]?.features.push({
      type: 'Feature',
      id: node.id,
      geometry: { type: 'Point', coordinates: [node.longitude, node.latitude] },
      properties: {
        id: node.id,
        name: node.name,
        component_type: node.component_type,
        bus_id: node.properties.bus_id ?? '',
        bus0_id: node.properties.bus0_id ?? '',
        bus1_id: node.properties.bus1_id ?? '',
      },
    });
  }
  const edges: NetworkFeatures['edges'] = {
    type: 'FeatureCollection',
    features: data.edges.map((edge) => ({
      type: 'Feature',
      id: edge.id,
      geometry: {
        type: 'LineString',
        coordinates: [
          [edge.from_longitude, edge.from_latitude],
          [edge.to_longitude, edge.to_latitude],
        ],
      },
      properties: { id: edge.id, name: edge.name, component_type: edge.component_type },
    })),
  };
  return { edges, points };
}

/**
 * The layers of one point kind, in drawing order. They start hidden (and
 * transparent): the symbology pass shows the ones its symbol choice uses, so
 * that the map's worker lays out each tile once, for those layers only.
 */
export function pointLayers(kind: PointKind): LayerSpecification[] {
  const source = sourceId(kind);
  const icon = {
    visibility: 'none',
    'icon-image': 'map-circle',
    'icon-size': 1,
    'icon-allow-overlap': true,
    'icon-ignore-placement': true,
  } as const;
  return [
    { id: circleLayerId(kind), type: 'circle', source, layout: { visibility: 'none' }, paint: { 'circle-opacity': 0, 'circle-stroke-opacity': 0 } },
    { id: outlineLayerId(kind), type: 'symbol', source, layout: icon, paint: { 'icon-color': '#ffffff', 'icon-opacity': 0 } },
    { id: symbolLayerId(kind), type: 'symbol', source, layout: icon, paint: { 'icon-opacity': 0 } },
    {
      id: labelLayerId(kind),
      type: 'symbol',
      source,
      layout: {
        visibility: 'none',
        'text-field': ['get', 'name'],
        'text-font': ['Open Sans Regular'],
        'text-offset': [0, 1.5],
        'text-anchor': 'top',
        'text-size': 12,
        // A label shown only while hovered takes no part in the placement of
        // labels: hidden, it would still push the hovered one's neighbours
        // (and its own, when it lost to one) off the map, and thousands of
        // them would be weighed against each other on every frame.
        ...(kind === 'bus' ? {} : { 'text-allow-overlap': true, 'text-ignore-placement': true }),
      },
      paint: {
        'text-color': '#374151',
        'text-halo-color': '#ffffff',
        'text-halo-width': 1,
        'text-opacity': labelOpacity(kind),
      },
    },
  ];
}

/** Bus labels always; the other kinds' only while the feature is hovered. */
export function labelOpacity(kind: PointKind): number | ExpressionSpecification {
  return kind === 'bus' ? 1 : ['case', ['boolean', ['feature-state', 'hover'], false], 1, 0];
}

export const EDGE_LAYERS: LayerSpecification[] = [
  {
    id: EDGES,
    type: 'line',
    source: EDGES,
    layout: { visibility: 'none', 'line-join': 'round', 'line-cap': 'round' },
    paint: { 'line-opacity': 0 },
  },
  {
    id: EDGE_ARROWS,
    type: 'symbol',
    source: EDGES,
    layout: {
      visibility: 'none',
      'symbol-placement': 'line-center',
      'icon-image': 'map-triangle',
      'icon-size': 1,
      'icon-keep-upright': false,
      'icon-allow-overlap': true,
      'icon-ignore-placement': true,
      'icon-rotation-alignment': 'map',
      'icon-pitch-alignment': 'map',
    },
    paint: { 'icon-opacity': 0 },
  },
];

const EMPTY: FeatureCollection = { type: 'FeatureCollection', features: [] };

function addHoverLayer(map: MapLibreMap, data: FeatureCollection = EMPTY, opacity = 0): void {
  if (!map.getSource(HOVER)) map.addSource(HOVER, { type: 'geojson', data });
  if (!map.getLayer(HOVER))
    map.addLayer({
      id: HOVER,
      type: 'line',
      source: HOVER,
      layout: { 'line-join': 'round', 'line-cap': 'round' },
      paint: { 'line-color': '#888888', 'line-width': 1.5, 'line-opacity': opacity },
    });
}

export interface LayerRegistry {
  nodeLayers: string[];
  edgeLayers: string[];
}

/**
 * The tiling of a network's sources. Its points and straight segments have
 * nothing to simplify (tolerance 0); the largest symbol reaches some 25 px
 * from its point, so a 32 px tile buffer draws it whole across tile edges
 * with a quarter of the default's duplicates; tiles stop at zoom 14 (a
 * fraction of a metre per tile unit), deeper zooms scale them.
 */
export const NETWORK_SOURCE_OPTIONS = { tolerance: 0, buffer: 32, maxzoom: 14 } as const;

/** Adds the sources and layers of a network; answers the layer ids added. */
export function addNetworkLayers(map: MapLibreMap, features: NetworkFeatures): LayerRegistry {
  addHoverLayer(map);
  map.addSource(EDGES, { type: 'geojson', data: features.edges, promoteId: 'id', ...NETWORK_SOURCE_OPTIONS });
  for (const kind of POINT_KINDS)
    map.addSource(sourceId(kind), { type: 'geojson', data: features.points[kind], promoteId: 'id', ...NETWORK_SOURCE_OPTIONS });
  for (const kind of POINT_KINDS.filter((k) => k !== 'bus')) for (const layer of pointLayers(kind)) map.addLayer(layer);
  for (const layer of EDGE_LAYERS) map.addLayer(layer);
  for (const layer of pointLayers('bus')) map.addLayer(layer);
  return {
    nodeLayers: POINT_KINDS.flatMap((k) => [circleLayerId(k), outlineLayerId(k), symbolLayerId(k), labelLayerId(k)]),
    edgeLayers: [HOVER, EDGES, EDGE_ARROWS],
  };
}

/**
 * Puts new features of the drawn network into its sources, its layers and
 * their styling kept (no blank frame between the old and the new network).
 * False when a source is missing: then the layers are added afresh.
 */
export function updateNetworkSources(map: MapLibreMap, features: NetworkFeatures): boolean {
  const sources = [EDGES, ...POINT_KINDS.map(sourceId)].map((id) => map.getSource<GeoJSONSource>(id));
  if (sources.some((source) => !source)) return false;
  sources[0]!.setData(features.edges);
  POINT_KINDS.forEach((kind, i) => sources[i + 1]!.setData(features.points[kind]));
  return true;
}

/** Removes the layers of the registry and the network's sources that the map has. */
export function removeNetworkLayers(map: MapLibreMap, registry: LayerRegistry): void {
  for (const id of [...registry.nodeLayers, ...registry.edgeLayers]) if (map.getLayer(id)) map.removeLayer(id);
  for (const id of [...POINT_KINDS.map(sourceId), EDGES, HOVER]) if (map.getSource(id)) map.removeSource(id);
}

/** The hover connections of a component: lines from a bus to what hangs on it, or from a node to its buses. */
export function hoverConnections(data: NetworkMapData, componentId: number): FeatureCollection<LineString> {
  const node = data.nodes.find((n) => n.id === componentId);
  const features: FeatureCollection<LineString>['features'] = [];
  if (node) {
    const id = String(node.id);
    const targets =
      node.component_type === 'BUS'
        ? data.nodes.filter(
            (n) => n.id !== node.id && [n.properties.bus_id, n.properties.bus0_id, n.properties.bus1_id].includes(id),
          )
        : data.nodes.filter(
            (n) =>
              n.component_type === 'BUS' &&
              [node.properties.bus_id, node.properties.bus0_id, node.properties.bus1_id].includes(String(n.id)),
          );
    targets.forEach((target, i) =>
      features.push({
        type: 'Feature',
        geometry: {
          type: 'LineString',
          coordinates: [
            [node.longitude, node.latitude],
            [target.longitude, target.latitude],
          ],
        },
        properties: { id: `connection-${i}`, from_id: node.id, to_id: target.id },
      }),
    );
  }
  return { type: 'FeatureCollection', features };
}

export function showHoverConnections(map: MapLibreMap, data: FeatureCollection): void {
  const source = map.getSource(HOVER) as GeoJSONSource | undefined;
  if (source) {
    source.setData(data);
    if (map.getLayer(HOVER)) map.setPaintProperty(HOVER, 'line-opacity', 0.4);
  } else {
    addHoverLayer(map, data, 0.4);
  }
}

export function hideHoverConnections(map: MapLibreMap): void {
  const source = map.getSource(HOVER) as GeoJSONSource | undefined;
  if (!source) return;
  source.setData(EMPTY);
  if (map.getLayer(HOVER)) map.setPaintProperty(HOVER, 'line-opacity', 0);
}

/** The bounding box of the nodes, or null without nodes. */
export function nodeBounds(data: NetworkMapData): [[number, number], [number, number]] | null {
  if (data.nodes.length === 0) return null;
  let [w, s, e, n] = [Infinity, Infinity, -Infinity, -Infinity];
  for (const node of data.nodes) {
    w = Math.min(w, node.longitude);
    e = Math.max(e, node.longitude);
    s = Math.min(s, node.latitude);
    n = Math.max(n, node.latitude);
  }
  return [
    [w, s],
    [e, n],
  ];
}

const SYMBOLS: Array<[string, string]> = [
  ['map-square', 'square.svg'],
  ['map-triangle', 'triangle.svg'],
  ['map-triangle-down', 'triangle-down.svg'],
  ['map-square-diagonal', 'square-diagonal.svg'],
  ['map-circle', 'circle.svg'],
];

/** One symbol image, loaded by the browser from the page's own assets. */
function symbolImage(path: string, id: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image(16, 16);
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error(`Failed to load image for ${id}`));
    image.src = path;
  });
}

/**
 * Loads the five symbol images onto the map as signed-distance-field images
 * (their colour set by paint). A symbol that fails is logged and skipped.
 */
let symbolImages: Promise<Array<PromiseSettledResult<HTMLImageElement>>> | null = null;

/**
 * Starts reading the five symbol images, side by side, once: read ahead of
 * the map, they are at hand when its first full frame is drawn and they go
 * onto it. An image that failed is read again next time.
 */
export function preloadMapSymbols(): Promise<Array<PromiseSettledResult<HTMLImageElement>>> {
  const reading = (symbolImages ??= Promise.allSettled(SYMBOLS.map(([id, file]) => symbolImage(`assets/map-symbols/${file}`, id))));
  void reading.then((images) => {
    if (symbolImages === reading && images.some((image) => image.status === 'rejected')) symbolImages = null;
  });
  return reading;
}

export async function loadMapSymbols(map: MapLibreMap): Promise<Set<string>> {
  const loaded = new Set<string>();
  // Added in one go: each image added on its own would ask the map for
  // another frame, which in software rendering is dear.
  const images = await preloadMapSymbols();
  try {
    images.forEach((image, index) => {
      const id = SYMBOLS[index][0];
      if (image.status === 'rejected') {
        console.error(`❌ [MapCanvas] Symbol ${id} skipped:`, image.reason);
        return;
      }
      if (!map.hasImage(id)) map.addImage(id, image.value, { sdf: true });
      loaded.add(id);
    });
  } catch (error) {
    console.error('❌ [MapCanvas] Failed to load map symbols:', error);
    loaded.clear();
  }
  setLoadedSymbols(map, loaded);
  return loaded;
}
