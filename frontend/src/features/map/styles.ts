// The map's base styles. With the user's MapTiler key, the tile service's
// styles ("light" is "dataviz", "dark" "dataviz-dark", "satellite"
// "satellite"). Without a key, or when the service's style fails, a built-in
// style drawn from data that ships with the page (Natural Earth land and
// country borders at 1:50m): no glyphs, sprites or tiles are fetched from
// anywhere, so the map works offline and sends nothing out.
import { geoEquirectangular } from 'd3-geo';
import { geoProject } from 'd3-geo-projection';
import type { StyleSpecification } from 'maplibre-gl';
import { feature, mesh } from 'topojson-client';
import type { GeometryCollection, Topology } from 'topojson-specification';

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

type CountriesTopology = Topology<{ countries: GeometryCollection; land: GeometryCollection }>;

interface Geography {
  land: GeoJSON.MultiPolygon;
  coast: GeoJSON.MultiLineString;
  borders: GeoJSON.MultiLineString;
}

let geography: Promise<Geography> | null = null;

/**
 * The atlas holds spherical polygons: a ring that crosses the 180th meridian
 * (Chukotka, Wrangel Island, Fiji) runs straight back across the whole world
 * when its longitudes are read as flat x, and Antarctica's ring closes around
 * the pole. Drawn as they come, they fill bands of land across the sea (a
 * rectangle of land over Davis Strait beside Greenland). Such rings are
 * projected onto longitude and latitude, which cuts them at the meridian and
 * closes them along it (and along the pole's edge); the few that cross are
 * found first, as projecting the whole atlas would hold up the first map.
 */
const plateCarree = geoEquirectangular()
  .scale(180 / Math.PI)
  .translate([0, 0])
  .precision(0);

type Position = GeoJSON.Position;

const crosses = (line: Position[]) => line.some((p, i) => i > 0 && Math.abs(p[0] - line[i - 1][0]) > 180);

/** Projected y grows southwards (screen order); the map wants latitude. */
const northUp = (line: Position[]) => line.map(([x, y]) => [x, -y]);

/**
 * A land polygon with its rings cut at the meridian. Turned north up, the
 * projection's rings keep the atlas's orientation (exteriors one way, holes
 * the other), by which the map tells them apart.
 */
function cutPolygon(rings: Position[][]): Position[][][] {
  if (!rings.some(crosses)) return [rings];
  const projected = geoProject({ type: 'Polygon', coordinates: rings } as GeoJSON.Polygon, plateCarree) as GeoJSON.Polygon | GeoJSON.MultiPolygon | null;
  if (!projected) return [];
  const polygons = projected.type === 'Polygon' ? [projected.coordinates] : projected.coordinates;
  return polygons.map((polygon) => polygon.map(northUp));
}

function cutLines(lines: Position[][]): Position[][] {
  return lines.flatMap((line) => {
    if (!crosses(line)) return [line];
    const projected = geoProject({ type: 'LineString', coordinates: line } as GeoJSON.LineString, plateCarree) as GeoJSON.LineString | GeoJSON.MultiLineString | null;
    if (!projected) return [];
    return (projected.type === 'LineString' ? [projected.coordinates] : projected.coordinates).map(northUp);
  });
}

function cutLand(land: GeoJSON.FeatureCollection | GeoJSON.Feature): GeoJSON.MultiPolygon {
  const geometries = land.type === 'FeatureCollection' ? land.features.map((f) => f.geometry) : [land.geometry];
  const polygons: Position[][][] = [];
  for (const g of geometries) {
    if (g?.type === 'Polygon') polygons.push(...cutPolygon(g.coordinates));
    if (g?.type === 'MultiPolygon') for (const rings of g.coordinates) polygons.push(...cutPolygon(rings));
  }
  return { type: 'MultiPolygon', coordinates: polygons };
}

/** Land, coastlines and country borders, read once from the data shipped with the page. */
function loadGeography(): Promise<Geography> {
  geography ??= import('world-atlas/countries-50m.json').then((module) => {
    const topology = (module.default ?? module) as unknown as CountriesTopology;
    return {
      land: cutLand(feature(topology, topology.objects.land)),
      coast: { type: 'MultiLineString', coordinates: cutLines(mesh(topology, topology.objects.land).coordinates) },
      borders: { type: 'MultiLineString', coordinates: cutLines(mesh(topology, topology.objects.countries, (a, b) => a !== b).coordinates) },
    };
  });
  return geography;
}

/** The built-in style for a style key. */
export async function offlineStyle(style: MapStyleKey): Promise<StyleSpecification> {
  const colours = PALETTES[style];
  const { land, coast, borders } = await loadGeography();
  return {
    version: 8,
    name: `voltaryne-offline-${style}`,
    sources: {
      'offline-land': { type: 'geojson', data: { type: 'Feature', geometry: land, properties: {} }, tolerance: 0.6 },
      'offline-coast': { type: 'geojson', data: { type: 'Feature', geometry: coast, properties: {} }, tolerance: 0.6 },
      'offline-borders': { type: 'geojson', data: { type: 'Feature', geometry: borders, properties: {} }, tolerance: 0.6 },
    },
    layers: [
      { id: 'offline-water', type: 'background', paint: { 'background-color': colours.water } },
      { id: 'offline-land', type: 'fill', source: 'offline-land', paint: { 'fill-color': colours.land } },
      {
        // The coast from its own lines: the land's rings would also trace the
        // cuts along the 180th meridian.
        id: 'offline-coast',
        type: 'line',
        source: 'offline-coast',
        paint: { 'line-color': colours.coast, 'line-width': 0.6 },
      },
      {
        id: 'offline-borders',
        type: 'line',
        source: 'offline-borders',
        paint: { 'line-color': colours.border, 'line-width': 0.8, 'line-dasharray': [3, 2] },
      },
    ],
  };
}
