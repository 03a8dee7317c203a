import { describe, expect, it } from 'vitest';
import { offlineStyle } from './styles';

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

async function geography() {
  const style = await offlineStyle('light');
  const geometry = (id: string) => ((style.sources[id] as { data: GeoJSON.Feature }).data.geometry);
  return {
    land: geometry('offline-land') as GeoJSON.MultiPolygon,
    lines: [geometry('offline-coast'), geometry('offline-borders')] as GeoJSON.MultiLineString[],
  };
}

describe('the offline base map', () => {
  it('has no ring or line that runs back across the world at the 180th meridian', async () => {
    const { land, lines } = await geography();
    const all = [...land.coordinates.flat(), ...lines.flatMap((l) => l.coordinates)];
    const jumps = all.flatMap((line) => line.filter((p, i) => i > 0 && Math.abs(p[0] - line[i - 1][0]) > 180));
    expect(jumps).toEqual([]);
  });

  it('fills land where there is land and leaves the sea around Greenland open', async () => {
    const { land } = await geography();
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

  it('winds every exterior ring one way and every hole the other, as the map tells them apart', async () => {
    const { land } = await geography();
    const exteriors = new Set(land.coordinates.map(([outer]) => Math.sign(signedArea(outer))));
    const holes = new Set(land.coordinates.flatMap(([, ...inner]) => inner.map((ring) => Math.sign(signedArea(ring)))));
    expect(exteriors.size).toBe(1);
    expect([...holes].filter((sign) => sign !== 0).every((sign) => !exteriors.has(sign))).toBe(true);
  });
});
