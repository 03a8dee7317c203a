import { afterEach, describe, expect, it } from 'vitest';
import type { TimePeriod } from '@/bridge';
import { csvFileName, guardCsvText, importSeriesCsv, parseUtcSeconds, seriesCsv } from './csv';
import { formatGeneratorName, formatVariable, getClimateVariableWithUnit, mapRecordsToPeriods } from './outsideData';
import { generateProfile, networkRange, resolutionCode, startYearProblem, type ProfileParams } from './profiles';

/** Hourly periods from a UTC start. */
function hourly(start: string, count: number): TimePeriod[] {
  const t0 = Date.parse(`${start}Z`) / 1000;
  return Array.from({ length: count }, (_, i) => {
    const ts = t0 + i * 3600;
    return { timestamp: ts, period_index: i, formatted_time: new Date(ts * 1000).toISOString().replace('T', ' ').slice(0, 19) };
  });
}

const params = (p: Partial<ProfileParams>): ProfileParams => ({ baseValue: 100, amplitude: 20, startValue: 0, endValue: 100, ...p });
const at = (periods: TimePeriod[], values: number[], time: string) => values[periods.findIndex((p) => p.formatted_time === time)];

describe('synthetic profiles', () => {
  const year = hourly('2026-01-01T00:00:00', 8760);

  it('constant 100 over a year of hours', () => {
    const points = generateProfile('constant', params({}), year);
    expect(points).toHaveLength(8760);
    expect(points.every((p) => p.value === 100)).toBe(true);
  });

  it('daily variation peaks at noon UTC and is 0 outside 06:00-18:00', () => {
    const values = generateProfile('daily_variation', params({}), year).map((p) => p.value!);
    expect(at(year, values, '2026-03-01 05:00:00')).toBe(0);
    expect(at(year, values, '2026-03-01 19:00:00')).toBe(0);
    expect(at(year, values, '2026-03-01 12:00:00')).toBeCloseTo(120);
    expect(at(year, values, '2026-03-01 08:00:00')).toBeCloseTo(60);
    expect(at(year, values, '2026-03-01 16:00:00')).toBeCloseTo(60);
  });

  it('seasonal is 100 on 21 June, peaks near day 263 and stays within 80 to 120', () => {
    const values = generateProfile('seasonal', params({}), year).map((p) => p.value!);
    expect(at(year, values, '2026-06-21 00:00:00')).toBeCloseTo(100);
    const peak = values.indexOf(Math.max(...values));
    expect(Math.abs(Math.floor(peak / 24) + 1 - 263)).toBeLessThanOrEqual(1);
    expect(Math.min(...values)).toBeGreaterThanOrEqual(80 - 1e-9);
  });

  it('linear trend over 5 periods, clipped at 0; a single period takes the start value', () => {
    const five = year.slice(0, 5);
    expect(generateProfile('linear_trend', params({}), five).map((p) => p.value)).toEqual([0, 25, 50, 75, 100]);
    expect(generateProfile('linear_trend', params({ startValue: -100, endValue: 100 }), five).map((p) => p.value)).toEqual([0, 0, 0, 50, 100]);
    expect(generateProfile('linear_trend', params({ startValue: 7 }), year.slice(0, 1))[0].value).toBe(7);
  });

  it('random walk stays within [90, 110) and does not accumulate', () => {
    const draws = [0, 0.999, 0, 0.999];
    let i = 0;
    const values = generateProfile('random_walk', params({}), year.slice(0, 4), () => draws[i++]).map((p) => p.value!);
    expect(values[0]).toBe(90);
    expect(values[1]).toBeCloseTo(109.98);
    expect(values[2]).toBe(90);
  });

  it.each([
    ['PT1H', '1H'],
    ['PT30M', '30T'],
    ['P1D', '1D'],
    ['PT3H', '3H'],
    [15, '15T'],
    [1440, '1D'],
    [120, '2H'],
    [90, '90T'],
    ['weekly', '1H'],
  ])('resolution %j → %s', (input, code) => {
    expect(resolutionCode(input as string | number)).toBe(code);
  });

  it('refuses a start year the reanalysis does not cover for the network length', () => {
    expect(startYearProblem(2020, 10)).toBe(
      'ERA5 data is only available from 1940-2024. For your 10-year network, please select a start year between 1940 and 2015.',
    );
    expect(startYearProblem(2015, 10)).toBeNull();
    expect(networkRange({ start_time: '2026-01-01 00:00:00', end_time: '2027-12-31 23:00:00', time_resolution: 'PT1H' })).toEqual({
      years: 2,
      startDate: '2026-01-01',
      endDate: '2027-12-31',
      resolution: 'PT1H',
    });
  });
});

describe('series as CSV', () => {
  const day = hourly('2026-01-01T00:00:00', 24);
  const tz = process.env.TZ;
  afterEach(() => {
    process.env.TZ = tz;
  });

  it('a template, filled in, imports with every period matched', () => {
    const template = seriesCsv('Max Capacity Factor', day);
    const lines = template.split('\n');
    expect(lines[0]).toBe('Timestamp, Max Capacity Factor');
    expect(lines[1]).toBe('2026-01-01T00:00:00.000Z, 0');
    expect(template.endsWith('\n')).toBe(false);
    const filled = lines.map((l, i) => (i === 0 ? l : l.replace(/, 0$/, `, ${i / 10}`))).join('\n');
    const { points, skipped } = importSeriesCsv(filled, day);
    expect(skipped).toEqual([]);
    expect(points.map((p) => p.value)).toEqual(day.map((_, i) => (i + 1) / 10));
    expect(csvFileName('Max Capacity Factor', 'template')).toBe('max_capacity_factor_template.csv');
  });

  it('reads times without an offset as UTC, whatever the local zone', () => {
    process.env.TZ = 'America/New_York';
    expect(parseUtcSeconds('2026-01-01 00:00:00')).toBe(Date.UTC(2026, 0, 1) / 1000);
    expect(parseUtcSeconds('2026-01-01T02:00')).toBe(Date.UTC(2026, 0, 1, 2) / 1000);
    expect(parseUtcSeconds('2026-01-01T03:00:00+02:00')).toBe(Date.UTC(2026, 0, 1, 1) / 1000);
    const { points, skipped } = importSeriesCsv('t,v\n2026-01-01 05:00:00,3', day);
    expect(skipped).toEqual([]);
    expect(points).toEqual([{ timestamp: day[5].timestamp, period_index: 5, value: 3 }]);
  });

  it('gives each period at most one line and reports every skipped line with its reason', () => {
    const text = [
      'Timestamp, Value',
      '2026-01-01T00:00:00Z, 1',
      '2026-01-01T00:00:30Z, 2',
      'garbage',
      'yesterday, 3',
      '2026-01-01T01:00:00Z, lots',
      '2027-01-01T00:00:00Z, 4',
      '"2026-01-01T01:00:00Z", "1,234.5"',
      '2026-01-01T02:00:00Z,',
    ].join('\n');
    const { points, skipped } = importSeriesCsv(text, day);
    expect(points.map((p) => [p.period_index, p.value])).toEqual([
      [0, 1],
      [1, 1234.5],
      [2, 0],
    ]);
    expect(skipped.map((s) => `${s.line}: ${s.reason}`)).toEqual([
      '3: period already given on line 2',
      '4: fewer than two fields',
      '5: time "yesterday" is not a date',
      '6: value "lots" is not a number',
      '7: no period of the network at this time',
    ]);
  });

  it('an export makes text that a spreadsheet would run plain text', () => {
    expect(guardCsvText('=HYPERLINK("http://x")')).toBe('\'=HYPERLINK("http://x")');
    expect(guardCsvText('+1')).toBe("'+1");
    expect(guardCsvText('@SUM(A1)')).toBe("'@SUM(A1)");
    expect(guardCsvText('Max Capacity Factor')).toBe('Max Capacity Factor');
    const csv = seriesCsv('=cmd|calc', day.slice(0, 1), [{ timestamp: day[0].timestamp, period_index: 0, value: -5 }]);
    expect(csv).toBe("Timestamp, '=cmd|calc\n2026-01-01T00:00:00.000Z, -5");
  });
});

describe('outside data', () => {
  it('maps records onto periods by month, day and hour; 29 February falls back on 28 February', () => {
    const leap = hourly('2028-02-28T23:00:00', 3); // 28 Feb 23:00, 29 Feb 00:00, 29 Feb 01:00
    const records = [
      { time: '2019-02-28T23:00', capacity_factor: 0.4 },
      { time: '2019-02-28T00:00', capacity_factor: 0.1 },
      { time: '2020-02-28T00:00', capacity_factor: 0.2 },
    ];
    expect(mapRecordsToPeriods(records, 'capacity_factor', leap, 'PT1H')).toEqual([0.4, 0.2, 0]);
    expect(mapRecordsToPeriods([{ time: '2019-02-28', capacity_factor: 0.7 }], 'capacity_factor', leap, 'P1D')).toEqual([0.7, 0.7, 0.7]);
  });

  it('formats generator names and variables', () => {
    expect(formatGeneratorName('Vestas_V80_2MW_gridstreamer')).toBe('Vestas V80 2MW Gridstreamer');
    expect(formatGeneratorName('Siemens_SWT_2300kW')).toBe('Siemens SWT 2300kW');
    expect(formatVariable(getClimateVariableWithUnit('temperature_2m'))).toBe('Temperature 2m (°C)');
    expect(getClimateVariableWithUnit('unknown')).toBe('unknown');
  });
});
