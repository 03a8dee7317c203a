import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CarrierDispatchData, DispatchCarrier } from '@/bridge';
import { buildDispatchRows, carrierColourMap, dispatchAreaSeries, dispatchMix, periodHours } from './dispatch';

const HOUR = 3600;
const T0 = Date.UTC(2030, 0, 1) / 1000;

function data(
  values: Array<Record<string, number>>,
  options: { carriers?: DispatchCarrier[]; load?: number[]; start?: number; step?: number; times?: number[] } = {},
): CarrierDispatchData {
  const { start = T0, step = HOUR } = options;
  return {
    carriers: options.carriers ?? [],
    dispatch_points: values.map((carrier_values, i) => {
      const timestamp = options.times?.[i] ?? start + i * step;
      return {
        period_index: i,
        timestamp,
        formatted_time: new Date(timestamp * 1000).toISOString().replace('T', ' ').slice(0, 19),
        carrier_values,
      };
    }),
    load_demand: Object.fromEntries((options.load ?? values.map(() => 0)).map((v, i) => [String(i), v])),
  };
}

const carrier = (name: string, color: string | null = null, nice_name: string | null = null): DispatchCarrier => ({ id: 0, name, color, nice_name });

describe('stacked dispatch rows', () => {
  it('stacks steady carriers below variable ones whatever their totals, and unmet load on top', () => {
    const { carriers } = buildDispatchRows(
      data([
        { wind: 90, nuclear: 10, 'Unmet Load': 1 },
        { wind: 10, nuclear: 10, 'Unmet Load': 0 },
        { wind: 50, nuclear: 10 },
      ]),
    );
    expect(carriers).toEqual(['nuclear', 'wind', 'Unmet Load']);
  });

  it('leaves out carriers and unmet load without data, and keeps first-met order for equal variability', () => {
    const { rows, carriers } = buildDispatchRows(data([{ b: 5, a: 5, idle: 0, 'Unmet Load': 0.001 }, { b: 5, a: 5, idle: 0.001 }]));
    expect(carriers).toEqual(['b', 'a']);
    expect(Object.keys(rows[0])).toEqual(['hour', 'timestamp', 'period_index', 'load_demand', 'total_demand', 'b', 'a']);
  });

  it('draws no area below zero: charging adds to the total demand line', () => {
    const { rows } = buildDispatchRows(data([{ gas: 60, battery: -20, 'Unmet Load': -3 }], { load: [40] }));
    expect(rows[0]).toMatchObject({ gas: 60, battery: 0, 'Unmet Load': 0, load_demand: 40, total_demand: 60 });
  });

  it('a never-solved network gives its time axis and no carrier; a point without a time is labelled by its index', () => {
    const raw = data([{ gas: 0 }, { gas: 0 }]);
    raw.dispatch_points[1].formatted_time = '';
    const { rows, carriers } = buildDispatchRows(raw);
    expect(carriers).toEqual([]);
    expect(rows.map((r) => [r.hour, r.total_demand])).toEqual([
      ['2030-01-01 00:00:00', 0],
      ['Period 1', 0],
    ]);
    expect(buildDispatchRows({ carriers: [], dispatch_points: [], load_demand: {} })).toEqual({ rows: [], carriers: [] });
  });

  it('colours: the carriers, the demand lines and unmet load; a carrier without colour gets a hue by position', () => {
    const colours = carrierColourMap(data([], { carriers: [carrier('gas', '#4169E1'), carrier('wind')] }));
    expect(colours).toEqual({ gas: '#4169E1', load_demand: '#4f46e5', total_demand: '#000000', 'Unmet Load': '#FF0000' });
    expect(dispatchAreaSeries(['gas', 'wind', 'Unmet Load'], colours)).toEqual([
      { key: 'gas', label: 'gas', color: '#4169E1', fillOpacity: 0.8, strokeWidth: 1 },
      { key: 'wind', label: 'wind', color: 'hsl(40, 65%, 50%)', fillOpacity: 0.8, strokeWidth: 1 },
      { key: 'Unmet Load', label: 'Unmet Load ⚠️', color: '#FF0000', fillOpacity: 0.9, strokeWidth: 2 },
    ]);
  });
});

describe('period lengths', () => {
  it.each([
    ['hourly', [0, 1, 2].map((h) => T0 + h * HOUR), 'PT1H', [1, 1, 1]],
    ['half-hourly', [0, 1, 2].map((h) => T0 + h * 1800), 'PT30M', [0.5, 0.5, 0.5]],
    ['daily', [0, 1].map((d) => T0 + d * 86400), 'P1D', [24, 24]],
    ['irregular, the last by the time step', [T0, T0 + HOUR, T0 + 4 * HOUR], 'PT1H', [1, 1, 1]],
    ['irregular without a time step', [T0, T0 + 3 * HOUR, T0 + 4 * HOUR], null, [3, 1, 1]],
    ['a break between years lasts one step', [T0, T0 + HOUR, T0 + 10 * 8760 * HOUR], 'PT1H', [1, 1, 1]],
    ['one period without a time step', [T0], null, [1]],
  ])('%s', (_, times, resolution, hours) => {
    expect(periodHours(times.map((timestamp) => ({ timestamp })), resolution)).toEqual(hours);
  });
});

describe('dispatch mix', () => {
  afterEach(() => vi.unstubAllEnvs());

  it('is energy: each period weighted by its length, in GWh', () => {
    // 100 MW for two half hours and 100 MW for a whole day: 0.1 GWh and 2.4 GWh.
    const halfHourly = dispatchMix(data([{ gas: 100 }, { gas: 100 }], { carriers: [carrier('gas')], step: 1800 }), 'PT30M');
    expect(halfHourly.rows).toEqual([{ category: 'gas', gas: 0.1 }]);
    const daily = dispatchMix(data([{ gas: 100 }], { carriers: [carrier('gas')] }), 'P1D');
    expect(daily.rows).toEqual([{ category: 'gas', gas: 2.4 }]);
  });

  it('one year: a row per producing carrier, labelled by its display name, coloured by it or a golden-angle hue', () => {
    const mix = dispatchMix(
      data([{ coal: 0, gas: 500, wind: 1500 }], { carriers: [carrier('coal', '#000'), carrier('gas', null, 'Natural Gas'), carrier('wind', '#87ceeb')] }),
      'PT1H',
    );
    expect(mix.series).toEqual([
      { key: 'gas', label: 'Natural Gas', color: 'hsl(0, 70%, 50%)' },
      { key: 'wind', label: 'wind', color: '#87ceeb' },
    ]);
    expect(mix.rows).toEqual([
      { category: 'Natural Gas', gas: 0.5 },
      { category: 'wind', wind: 1.5 },
    ]);
  });

  it('several years: a row per year, each point in the year of its UTC time whatever the zone of the machine', () => {
    vi.stubEnv('TZ', 'America/New_York');
    const first2040 = Date.UTC(2040, 0, 1) / 1000;
    const mix = dispatchMix(
      data([{ gas: 1000 }, { gas: 2000 }, { gas: 3000 }], { carriers: [carrier('gas')], times: [T0, T0 + HOUR, first2040] }),
      'PT1H',
    );
    expect(mix.years).toEqual([2030, 2040]);
    expect(mix.rows).toEqual([
      { category: '2030', gas: 3 },
      { category: '2040', gas: 3 },
    ]);
  });
});
