// The map's base styles. With the user's MapTiler key, the tile service's
// styles ("light" is "dataviz", "dark" "dataviz-dark", "satellite"
// "satellite"). Without a key, or when the service's style fails, a built-in
// style drawn from data that ships with the page (Natural Earth land and
// country borders at 1:50m): no glyphs, sprites or tiles are fetched from
// anywhere, so the map works offline and sends nothing out.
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

let geography: Promise<{ land: GeoJSON.FeatureCollection | GeoJSON.Feature; borders: GeoJSON.MultiLineString }> | null = null;

/** Land and country borders, read once from the data shipped with the page. */
function loadGeography() {
  geography ??= import('world-atlas/countries-50m.json').then((module) => {
    const topology = (module.default ?? module) as unknown as CountriesTopology;
    return {
      land: feature(topology, topology.objects.land),
      borders: mesh(topology, topology.objects.countries, (a, b) => a !== b),
    };
  });
  return geography;
}

/** The built-in style for a style key. */
export async function offlineStyle(style: MapStyleKey): Promise<StyleSpecification> {
  const colours = PALETTES[style];
  const { land, borders } = await loadGeography();
  return {
    version: 8,
    name: `voltaryne-offline-${style}`,
    sources: {
      'offline-land': { type: 'geojson', data: land, tolerance: 0.6 },
      'offline-borders': { type: 'geojson', data: { type: 'Feature', geometry: borders, properties: {} }, tolerance: 0.6 },
    },
    layers: [
      { id: 'offline-water', type: 'background', paint: { 'background-color': colours.water } },
      { id: 'offline-land', type: 'fill', source: 'offline-land', paint: { 'fill-color': colours.land } },
      {
        id: 'offline-coast',
        type: 'line',
        source: 'offline-land',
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
