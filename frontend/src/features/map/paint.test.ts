import { describe, expect, it } from 'vitest';
import { createDefaultSymbologySettings, type KindSymbology } from '@/features/symbology';
import { buildPaintExpression, getIconIdForSymbol, getLayerTypeForSymbol, getLineDashArray, setLoadedSymbols } from './paint';

const defaults = createDefaultSymbologySettings();

describe('buildPaintExpression', () => {
  it('gives constants without an attribute', () => {
    const cases: Array<[KindSymbology, string, unknown]> = [
      [defaults.bus, 'circle-color', '#3B82F6'],
      [defaults.bus, 'circle-radius', 17],
      [defaults.line, 'line-width', 2],
      [{}, 'line-color', '#888888'],
      [{}, 'line-width', 2],
      [{}, 'circle-radius', 5],
      [defaults.bus, 'icon-opacity', undefined],
    ];
    for (const [entry, property, expected] of cases) expect(buildPaintExpression(entry, property)).toEqual(expected);
  });

  it('interpolates an attribute over the ramp, 0 to 100 without a range', () => {
    const value = buildPaintExpression({ ...defaults.generator, colorBy: 'p_nom' }, 'circle-color') as unknown[];
    expect(value[0]).toBe('case');
    expect(value[1]).toEqual(['has', 'p_nom']);
    const interpolate = value[2] as unknown[];
    expect(interpolate.slice(3)).toEqual([0, '#f1eef6', 20, '#d0d1e6', 40, '#a6bddb', 60, '#74a9cf', 80, '#2b8cbe', 100, '#045a8d']);
    expect(value[3]).toBe('#EF4444');
  });

  it('sizes by an attribute between minWidth and maxWidth, default size for features without it', () => {
    const value = buildPaintExpression({ sizeBy: 'p_nom', sizeMin: 0, sizeMax: 500, minWidth: 3, maxWidth: 20 }, 'circle-radius') as unknown[];
    expect((value[2] as unknown[]).slice(3)).toEqual([0, 3, 500, 20]);
    expect(value[3]).toBe(5);
  });

  it('keeps the stops rising when the range is empty or reversed', () => {
    for (const [min, max] of [
      [5, 5],
      [10, 1],
    ]) {
      const stops = ((buildPaintExpression({ colorBy: 'x', colorMin: min, colorMax: max }, 'line-color') as unknown[])[2] as unknown[])
        .slice(3)
        .filter((_, i) => i % 2 === 0) as number[];
      for (let i = 1; i < stops.length; i++) expect(stops[i]).toBeGreaterThan(stops[i - 1]);
    }
  });

  it('colours by carrier with the default colour for no carrier colour', () => {
    expect(buildPaintExpression({ colorBy: 'carrier', defaultColor: '#123456' }, 'circle-color')).toEqual([
      'case',
      ['has', 'carrier_color'],
      ['coalesce', ['get', 'carrier_color'], '#123456'],
      '#123456',
    ]);
  });
});

describe('symbols and dashes', () => {
  it('maps line types to dash patterns', () => {
    expect([getLineDashArray('dashed'), getLineDashArray('dotted'), getLineDashArray('dashdot'), getLineDashArray('solid')]).toEqual([
      [8, 4],
      [2, 4],
      [8, 4, 2, 4],
      undefined,
    ]);
  });

  it('draws a symbol whose image did not load, and a pie, as a circle', () => {
    const map = {};
    setLoadedSymbols(map, new Set(['map-circle', 'map-square']));
    expect(getLayerTypeForSymbol('square', map)).toBe('symbol');
    expect(getLayerTypeForSymbol('triangle', map)).toBe('circle');
    expect(getIconIdForSymbol('triangle', map)).toBe('map-circle');
    expect(getLayerTypeForSymbol('pie', map)).toBe('circle');
  });
});
