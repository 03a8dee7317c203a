import { describe, expect, it } from 'vitest';
import type { AttributeValue } from '@/bridge';
import { enrichmentOf, usageOf, type SymbologyData } from './enrich';

const data = (attributes: Record<number, Record<string, AttributeValue>>, statistics: SymbologyData['statistics'] = new Map()): SymbologyData => ({
  attributes: new Map(Object.entries(attributes).map(([id, a]) => [Number(id), a])),
  statistics,
  carriers: null,
  needed: new Set(['p0', 'p_nom', 's_nom']),
  averageFlow: true,
  usage: true,
});
const float = (v: number): AttributeValue => ({ Static: { Float: v } });
const lazy: AttributeValue = { TimeseriesLazy: { length: 2, data_type: 'float', unit: 'MW' } } as AttributeValue;

describe('usage of lines and links', () => {
  it('is the RMS of p0 over the rating: s_nom for a line, p_nom for a link', () => {
    const inline: AttributeValue = { Timeseries: [{ timestamp: 0, period_index: 0, value: 60 }, { timestamp: 0, period_index: 1, value: -80 }] };
    const d = data({ 1: { p0: inline, s_nom: float(100) }, 2: { p0: inline, p_nom: float(100) }, 3: { p0: inline, p_nom: float(100) } });
    expect(usageOf(d, 1, 'LINE')).toBeCloseTo(Math.sqrt((3600 + 6400) / 2) / 100, 12);
    expect(usageOf(d, 2, 'LINK')).toBeCloseTo(0.7071, 4);
    // A line has no p_nom: its rating is s_nom.
    expect(usageOf(d, 3, 'LINE')).toBe(0);
    expect(enrichmentOf(d, 1, 'LINE').average_p0).toBe(-10);
  });

  it('reads stored series from the statistics, a static p0 as its absolute value, and is 0 without a rating', () => {
    const stats = new Map([['p0', new Map([[5, { component_id: 5, component_type: 'LINE' as const, count: 2, mean: -10, rms: 70.71 }]])]]);
    const d = data(
      {
        5: { p0: lazy, s_nom: float(100) },
        6: { p0: float(-40), p_nom: float(50) },
        7: { p0: float(10), p_nom: float(0) },
        8: { p_nom: float(10) },
      },
      stats,
    );
    expect(usageOf(d, 5, 'LINE')).toBeCloseTo(0.7071, 4);
    expect(enrichmentOf(d, 5, 'LINE').average_p0).toBe(-10);
    expect(usageOf(d, 6, 'LINK')).toBe(0.8);
    expect(usageOf(d, 7, 'LINK')).toBe(0);
    expect(usageOf(d, 8, 'LINK')).toBe(0);
  });

  it('adds carrier colours and leaves out attributes a component lacks', () => {
    const d = data({ 9: { p_nom: float(5) } });
    d.carriers = new Map([[9, { id: 9, name: 'G', component_type: 'GENERATOR', carrier_id: 1, carrier_color: null, carrier_name: 'wind' }]]);
    expect(enrichmentOf(d, 9, 'GENERATOR')).toEqual({ carrier_color: null, carrier_name: 'wind', p_nom: 5 });
  });
});
