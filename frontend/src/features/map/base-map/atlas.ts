// The offline base map's geography, made from the Natural Earth atlas
// (world-atlas, TopoJSON) ahead of time by scripts/base-map.mjs: the page
// ships it as plain GeoJSON, which it reads in a few milliseconds, where
// converting the atlas as the map opened held up its first drawing by
// about a second.
import { geoEquirectangular } from 'd3-geo';
import { geoProject } from 'd3-geo-projection';
import { feature, mesh } from 'topojson-client';
import type { GeometryCollection, Topology } from 'topojson-specification';

export type CountriesTopology = Topology<{ countries: GeometryCollection; land: GeometryCollection }>;

/** What a feature of the base map's data draws. */
export type GeographyKind = 'land' | 'coast' | 'border';

/** The base map's data: one feature of each kind, its kind in `kind`. */
export type Geography = GeoJSON.FeatureCollection<GeoJSON.MultiPolygon | GeoJSON.MultiLineString, { kind: GeographyKind }>;

type Position = GeoJSON.Position;

/**
 * The atlas holds spherical polygons: a ring that crosses the 180th meridian
 * (Chukotka, Wrangel Island, Fiji) runs straight back across the whole world
 * when its longitudes are read as flat x, and Antarctica's ring closes around
 * the pole. Drawn as they come, they fill bands of land across the sea (a
 * rectangle of land over Davis Strait beside Greenland). Such rings are
 * projected onto longitude and latitude, which cuts them at the meridian and
 * closes them along it (and along the pole's edge); the few that cross are
 * found first, as projecting the whole atlas takes long.
 */
const plateCarree = geoEquirectangular()
  .scale(180 / Math.PI)
  .translate([0, 0])
  .precision(0);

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

function cutLand(land: GeoJSON.FeatureCollection | GeoJSON.Feature): Position[][][] {
  const geometries = land.type === 'FeatureCollection' ? land.features.map((f) => f.geometry) : [land.geometry];
  const polygons: Position[][][] = [];
  for (const g of geometries) {
    if (g?.type === 'Polygon') polygons.push(...cutPolygon(g.coordinates));
    if (g?.type === 'MultiPolygon') for (const rings of g.coordinates) polygons.push(...cutPolygon(rings));
  }
  return polygons;
}

/** Coordinates to `digits` decimals (the atlas's own grid is coarser than a thousandth of a degree at 1:50m). */
function rounded<T>(coordinates: T, digits: number): T {
  const scale = 10 ** digits;
  const round = (value: unknown): unknown =>
    typeof value === 'number' ? Math.round(value * scale) / scale : (value as unknown[]).map(round);
  return round(coordinates) as T;
}

/** Land, coastlines and country borders of an atlas, cut at the meridian, to `digits` decimals. */
export function geographyOf(topology: CountriesTopology, digits = 3): Geography {
  const item = <G extends GeoJSON.MultiPolygon | GeoJSON.MultiLineString>(kind: GeographyKind, geometry: G): GeoJSON.Feature<G, { kind: GeographyKind }> => ({
    type: 'Feature',
    properties: { kind },
    geometry: { ...geometry, coordinates: rounded(geometry.coordinates, digits) },
  });
  return {
    type: 'FeatureCollection',
    features: [
      item('land', { type: 'MultiPolygon', coordinates: cutLand(feature(topology, topology.objects.land)) }),
      item('coast', { type: 'MultiLineString', coordinates: cutLines(mesh(topology, topology.objects.land).coordinates) }),
      item('border', { type: 'MultiLineString', coordinates: cutLines(mesh(topology, topology.objects.countries, (a, b) => a !== b).coordinates) }),
    ],
  };
}
