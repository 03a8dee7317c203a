import type { StyleSpecification } from 'maplibre-gl';
import { describe, expect, it } from 'vitest';
import countries110m from 'world-atlas/countries-110m.json';
import countries50m from 'world-atlas/countries-50m.json';
import { geographyOf, type CountriesTopology, type Geography } from './base-map/atlas';
import detailText from './base-map/ne-50m.json?raw';
import worldText from './base-map/ne-110m.json?raw';
import { detailLayers, keepOverlays, offlineStyle } from './styles';

type Position = GeoJSON.Position;

const signedArea = (ring: Position[]) => ring.reduce((sum, p, i) => (i === 0 ? sum : sum + (p[0] - ring[i - 1][0]) * (p[1] + ring[i - 1][1])), 0);

/** Inside a ring, by the even-odd rule of flat coordinates (as the map fills them). */
function inRing(ring: Position[], [x, y]: Position): boolean {
  let inside = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
    const [xi, yi] = ring[i];
    const [xj, yj] = ring[j];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

const onLand = (land: GeoJSON.MultiPolygon, point: Position) =>
  land.coordinates.some(([outer, ...holes]) => inRing(outer, point) && !holes.some((hole) => inRing(hole, point)));

const SCALES: Array<[string, string, CountriesTopology]> = [
  ['1:110m', worldText, countries110m as unknown as CountriesTopology],
  ['1:50m', detailText, countries50m as unknown as CountriesTopology],
];

function geography(text: string) {
  const data = JSON.parse(text) as Geography;
  const of = (kind: string) => data.features.find((f) => f.properties.kind === kind)!.geometry;
  return { land: of('land') as GeoJSON.MultiPolygon, lines: [of('coast'), of('border')] as GeoJSON.MultiLineString[] };
}

describe.each(SCALES)('the offline base map at %s', (_scale, text, topology) => {
  it('ships what the atlas gives (scripts/base-map.mjs update makes it)', () => {
    expect(text).toBe(`${JSON.stringify(geographyOf(topology))}\n`);
  });

  it('has no ring or line that runs back across the world at the 180th meridian', () => {
    const { land, lines } = geography(text);
    const all = [...land.coordinates.flat(), ...lines.flatMap((l) => l.coordinates)];
    const jumps = all.flatMap((line) => line.filter((p, i) => i > 0 && Math.abs(p[0] - line[i - 1][0]) > 180));
    expect(jumps).toEqual([]);
  });

  it('fills land where there is land and leaves the sea around Greenland open', () => {
    const { land } = geography(text);
    const cases: Array<[string, Position, boolean]> = [
      ['Davis Strait, between Greenland and Baffin Island', [-58, 67], false],
      ['Denmark Strait', [-27, 67], false],
      ['the Norwegian Sea', [0, 68], false],
      ['the Bering Sea', [-178, 62], false],
      ['the ocean south of Fiji', [178, -20], false],
      ['Greenland', [-40, 72], true],
      ['Chukotka, east of the 180th meridian', [-173, 66], true],
      ['Siberia', [100, 66], true],
      ['Antarctica', [0, -80], true],
      ['Antarctica near the pole', [0, -88], true],
    ];
    for (const [place, point, expected] of cases) expect([place, onLand(land, point)]).toEqual([place, expected]);
  });

  it('winds every exterior ring one way and every hole the other, as the map tells them apart', () => {
    const { land } = geography(text);
    const exteriors = new Set(land.coordinates.map(([outer]) => Math.sign(signedArea(outer))));
    const holes = new Set(land.coordinates.flatMap(([, ...inner]) => inner.map((ring) => Math.sign(signedArea(ring)))));
    expect(exteriors.size).toBe(1);
    expect([...holes].filter((sign) => sign !== 0).every((sign) => !exteriors.has(sign))).toBe(true);
  });
});

describe('the offline style', () => {
  it('draws the 1:110m atlas at every zoom (until the 1:50m one has drawn) and the 1:50m one from the detail zoom, in the same colours', () => {
    const style = offlineStyle('dark');
    const layers = [...style.layers, ...detailLayers(style.layers)];
    const zooms = layers.map((l) => [l.id, 'source' in l ? l.source : null, l.minzoom ?? null, l.maxzoom ?? null]);
    expect(zooms).toEqual([
      ['offline-water', null, null, null],
      ['offline-land', 'offline-world', null, null],
      ['offline-coast', 'offline-world', null, null],
      ['offline-borders', 'offline-world', null, null],
      ['offline-land-detail', 'offline-detail', 3, null],
      ['offline-coast-detail', 'offline-detail', 3, null],
      ['offline-borders-detail', 'offline-detail', 3, null],
    ]);
    const paint = (id: string) => JSON.stringify(layers.find((l) => l.id === id)!.paint);
    for (const kind of ['land', 'coast', 'borders']) expect(paint(`offline-${kind}-detail`)).toBe(paint(`offline-${kind}`));
  });

  it("carries the page's own layers and sources into a new base style, after the new style's own", () => {
    const layer = (id: string, source: string) => ({ id, type: 'line' as const, source });
    const source = { type: 'geojson' as const, data: { type: 'FeatureCollection' as const, features: [] } };
    const previous: StyleSpecification = {
      version: 8,
      sources: { base: source, 'network-buss': source, 'network-edges': source },
      layers: [layer('base-roads', 'base'), layer('network-edges', 'network-edges'), layer('network-buss', 'network-buss')],
    };
    const next: StyleSpecification = { version: 8, sources: { other: source }, layers: [layer('other-roads', 'other')] };
    const kept = keepOverlays((id) => id.startsWith('network-'))(previous, next);
    expect(Object.keys(kept.sources)).toEqual(['other', 'network-buss', 'network-edges']);
    expect(kept.layers.map((l) => l.id)).toEqual(['other-roads', 'network-edges', 'network-buss']);
    expect(keepOverlays(() => true)(undefined, next)).toBe(next);
  });
});
