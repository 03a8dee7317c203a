// The map's base styles. With the user's MapTiler key, the tile service's
// styles ("light" is "dataviz", "dark" "dataviz-dark", "satellite"
// "satellite"). Without a key, or when the service's style fails, a built-in
// style drawn from data that ships with the page (Natural Earth land,
// coastlines and country borders): no glyphs, sprites or tiles are fetched
// from anywhere, so the map works offline and sends nothing out.
//
// The built-in style draws the 1:110m atlas, bundled with the page as one
// vector tile of the whole world, below zoom 3, and the 1:50m atlas, a chunk
// of its own read the first time the map comes near that zoom, above it. In
// software rendering (no GPU) the finer set at low zoom cost seconds of
// tiling and drawing before the first full frame, for detail a world view
// cannot show.
import type { AllPaintProperties, FilterSpecification, GeoJSONSource, LayerSpecification, Map as MapLibreMap, StyleSpecification } from 'maplibre-gl';
import type { Geography, GeographyKind } from './base-map/atlas';
import worldTile, { layer as WORLD_LAYER } from 'virtual:voltaryne-world-tile';
import { decodeWorldTile, WORLD_TILE_PROTOCOL } from './worldTile';

export type MapStyleKey = 'light' | 'dark' | 'satellite';

const SERVICE_STYLES: Record<MapStyleKey, string> = {
  light: 'dataviz',
  dark: 'dataviz-dark',
  satellite: 'satellite',
};

/** The tile service's style address for a key; the key travels only to the service. */
export function serviceStyleUrl(style: MapStyleKey, apiKey: string): string {
  return `https://api.maptiler.com/maps/${SERVICE_STYLES[style]}/style.json?key=${encodeURIComponent(apiKey)}`;
}

/** True for a request that would reach the tile service. */
export function isServiceUrl(url: string): boolean {
  return /^https:\/\/api\.maptiler\.com\//.test(url);
}

interface Palette {
  water: string;
  land: string;
  border: string;
  coast: string;
}

const PALETTES: Record<MapStyleKey, Palette> = {
  light: { water: '#dbe7f0', land: '#f8f8f6', border: '#c5c9cf', coast: '#aab7c4' },
  dark: { water: '#111a24', land: '#252b33', border: '#3e4652', coast: '#3a4a5c' },
  // No imagery offline: a muted earth tone stands in for the satellite view.
  satellite: { water: '#1f3a4d', land: '#5b6b4a', border: '#8a9474', coast: '#2f4f66' },
};

/**
 * The map's `zoomLevelsToOverscale` (its `maxZoom`, 22): a vector tile shown
 * beyond its source's last zoom is drawn magnified, never cut by the map's
 * workers into smaller tiles first. Cut, the world tile at the zoom the map
 * opens at became four, each read and laid out on its own: half a second of
 * the workers' time in software rendering before the first full frame.
 */
export const OVERSCALE_ALL = 22;

/** The zoom from which the 1:50m atlas is drawn. */
export const DETAIL_ZOOM = 3;

const WORLD = 'offline-world';
const DETAIL = 'offline-detail';

/**
 * The world tile, served to the map's workers under an address scheme of its
 * own: each worker answers it from the copy it was started with (workers.ts),
 * so that the first tile does not wait on a round to the page's thread, busy
 * with the map's first frames then; the page answers it too (the map
 * library's `addProtocol`, registered with WORLD_TILE.load before the first
 * map), for a worker started without it. No request leaves the page, and the
 * page's content policy, which lets it fetch only from its own origin, has
 * nothing to refuse. Each answer is a copy of the bytes, as the worker takes
 * over the buffer it is sent.
 */
let worldBytes: Uint8Array | null = null;
export const WORLD_TILE = {
  protocol: WORLD_TILE_PROTOCOL,
  async load(): Promise<{ data: ArrayBuffer }> {
    worldBytes ??= decodeWorldTile(worldTile);
    return { data: worldBytes.slice().buffer };
  },
};

let detailRead: Promise<Geography | null> | null = null;

/** The 1:50m atlas, read once; null (and read again next time) when it could not be read. */
function readDetail(): Promise<Geography | null> {
  detailRead ??= import('./base-map/ne-50m.json?raw')
    .then((module) => JSON.parse(module.default) as Geography)
    .catch((error: unknown) => {
      console.error('The detailed base map could not be read:', error);
      detailRead = null;
      return null;
    });
  return detailRead;
}

const ofKind = (kind: GeographyKind): FilterSpecification => ['==', ['get', 'kind'], kind];

/** The land, coast and border layers of one of the two sources, with their colours. */
function geographyLayers(source: string, suffix: string, colours: Palette, zooms: { minzoom?: number; maxzoom?: number; 'source-layer'?: string }): LayerSpecification[] {
  return [
    {
      // Without the fill's own outline (the coast layer draws it): one shader fewer to build.
      id: `offline-land${suffix}`,
      type: 'fill',
      source,
      filter: ofKind('land'),
      paint: { 'fill-color': colours.land, 'fill-antialias': false },
      ...zooms,
    },
    {
      // The coast from its own lines: the land's rings would also trace the
      // cuts along the 180th meridian.
      id: `offline-coast${suffix}`,
      type: 'line',
      source,
      filter: ofKind('coast'),
      paint: { 'line-color': colours.coast, 'line-width': 0.6 },
      ...zooms,
    },
    {
      // Solid: a dashed line is one more shader to build before the first
      // frame, which in software rendering is dear.
      id: `offline-borders${suffix}`,
      type: 'line',
      source,
      filter: ofKind('border'),
      paint: { 'line-color': colours.border, 'line-width': 0.7, 'line-opacity': 0.6 },
      ...zooms,
    },
  ];
}

/** The built-in style for a style key. */
export function offlineStyle(style: MapStyleKey): StyleSpecification {
  const colours = PALETTES[style];
  return {
    version: 8,
    name: `voltaryne-offline-${style}`,
    // A theme switch recolours the map at once: no cross-fade, which asks
    // for frame after frame (dear in software rendering) and, where the
    // window's frames come slowly, showed the map half-way between the
    // two palettes for a long while.
    transition: { duration: 0, delay: 0 },
    sources: {
      // One tile for the whole world, drawn magnified up to DETAIL_ZOOM: the
      // first full frame waits for one tile, not four or more each drawn in a
      // frame of its own as it arrives (the map is made not to cut it into
      // smaller ones, OVERSCALE_ALL). Hardly simplified, as it is magnified
      // up to eight times.
      [WORLD]: { type: 'vector', tiles: [`${WORLD_TILE.protocol}://world/{z}/{x}/{y}`], minzoom: 0, maxzoom: 0 },
      // The 1:50m atlas's source and layers are added by followDetail when
      // the map comes near DETAIL_ZOOM: a source in the style from the start,
      // even an empty one, is a round to a worker and one more frame before
      // the first full one.
    },
    layers: [
      { id: 'offline-water', type: 'background', paint: { 'background-color': colours.water } },
      // Drawn at every zoom until the 1:50m atlas has drawn (followDetail):
      // a map fitted to a network far in would otherwise show water alone
      // while the atlas is read and tiled.
      ...geographyLayers(WORLD, '', colours, { 'source-layer': WORLD_LAYER }),
    ],
  };
}

/** The 1:50m atlas's layers for the given layers of a built-in style: the 1:110m ones' looks, from DETAIL_ZOOM on. */
export function detailLayers(layers: LayerSpecification[]): LayerSpecification[] {
  return layers
    .filter((layer) => 'source' in layer && layer.source === WORLD)
    .map((layer) => {
      const { maxzoom: _maxzoom, 'source-layer': _sourceLayer, ...rest } = layer as LayerSpecification & { maxzoom?: number; 'source-layer'?: string };
      return { ...rest, id: `${layer.id}-detail`, source: DETAIL, minzoom: DETAIL_ZOOM } as LayerSpecification;
    });
}

/**
 * Recolours a map that shows the built-in style for another style key: its
 * layers and sources stay, so what is drawn over it and the view are kept
 * and nothing is tiled again. False when the map does not show the built-in
 * style.
 */
export function recolourOffline(map: MapLibreMap, style: MapStyleKey): boolean {
  if (!map.getSource(WORLD)) return false;
  const { layers } = offlineStyle(style);
  for (const layer of [...layers, ...detailLayers(layers)]) {
    if (!map.getLayer(layer.id) || !('paint' in layer) || !layer.paint) continue;
    const paint = layer.paint as Partial<AllPaintProperties>;
    for (const property of Object.keys(paint) as Array<keyof AllPaintProperties>) map.setPaintProperty(layer.id, property, paint[property]);
  }
  return true;
}

/**
 * Reads the 1:50m atlas into the built-in style the first time the map comes
 * near the zoom that draws it (and at once when it is there already).
 * Answers the function that stops following the map.
 */
const detailed = new WeakSet<GeoJSONSource>();
export function followDetail(map: MapLibreMap): () => void {
  const check = () => {
    if (map.getZoom() < DETAIL_ZOOM - 0.5 || !map.getSource(WORLD)) return;
    void readDetail().then((data) => {
      const world = map.getSource<GeoJSONSource>(WORLD);
      if (!data || !world || detailed.has(world)) return;
      detailed.add(world);
      // Under the page's own layers, in the colours the base map shows now.
      const layers = map.getStyle().layers;
      const above = layers.find((layer) => !layer.id.startsWith('offline-'))?.id;
      map.addSource(DETAIL, { type: 'geojson', data, tolerance: 0.6 });
      for (const layer of detailLayers(layers)) map.addLayer(layer, above);
      // Once the atlas is drawn, the coarse world gives way to it from DETAIL_ZOOM on.
      const worldLayers = layers.filter((layer) => 'source' in layer && layer.source === WORLD).map((layer) => layer.id);
      const handOver = () => {
        if (!map.getSource(DETAIL) || !map.isSourceLoaded(DETAIL)) return;
        map.off('sourcedata', handOver);
        for (const id of worldLayers) if (map.getLayer(id)) map.setLayerZoomRange(id, 0, DETAIL_ZOOM);
      };
      map.on('sourcedata', handOver);
      handOver();
    });
  };
  map.on('zoomend', check);
  map.on('style.load', check);
  check();
  return () => {
    map.off('zoomend', check);
    map.off('style.load', check);
  };
}

/**
 * For a change of the service's style: the layers and sources the page drew
 * over the base map (the network, its GeoJSON layers) carried into the new
 * style as they are.
 */
export function keepOverlays(isOverlay: (id: string) => boolean) {
  return (previous: StyleSpecification | undefined, next: StyleSpecification): StyleSpecification => {
    if (!previous) return next;
    const layers = previous.layers.filter((layer) => isOverlay(layer.id));
    const sources = Object.fromEntries(Object.entries(previous.sources).filter(([id]) => isOverlay(id)));
    return { ...next, sources: { ...next.sources, ...sources }, layers: [...next.layers, ...layers] };
  };
}
