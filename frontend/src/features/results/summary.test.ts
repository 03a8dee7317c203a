import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { SolveResult, SolveResultByYear } from '@/bridge';
import { formatSeriesLabel } from './charts/series';
import {
  buildSummary,
  capacityMix,
  formatCost,
  formatEmissions,
  formatGeneration,
  formatPercentage,
  formatSolveTime,
  singleYearItems,
} from './summary';

const stats = (core: object, custom: object = {}) => JSON.stringify({ network_statistics: { core_summary: core, custom_statistics: custom } });

const solve = (results_json: string, solve_time_seconds = 12.5): SolveResult => ({
  network_id: 1,
  scenario_id: 1,
  solver_name: 'clp',
  solve_type: 'linear_optimal_power_flow',
  status: 'optimal',
  solve_time_seconds,
  objective_value: 1,
  results_json,
  metadata_json: '{}',
  created_at: '',
});
const year = (y: number, results_json: string): SolveResultByYear => ({ network_id: 1, scenario_id: 1, year: y, results_json, metadata_json: '{}', created_at: '' });

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('figures as the cards write them', () => {
  it.each([
    [formatCost, 1234567, '1.2M'],
    [formatCost, 48000, '48.0K'],
    [formatCost, 2.5e12, '2,500.0B'],
    [formatCost, 999, '999.0'],
    [formatGeneration, 1234567, '1235 GWh'],
    [formatPercentage, 2.345, '2.3%'],
    [formatSolveTime, 45, '45.0s'],
    [formatSolveTime, 75, '1.3m'],
    [formatSolveTime, 7200, '2.0h'],
    [formatEmissions, 1500.4, '1500 tCO₂'],
    [formatGeneration, 'n/a' as unknown as number, 'n/a'],
  ])('%o(%o) → %s', (format, value, text) => {
    expect(format(value)).toBe(text);
  });

  it.each([
    ['Unmet Load', 'Unmet Load ⚠️'],
    ['total_demand', 'Total Demand'],
    ['load_demand', 'Load Demand'],
    ['solar_pv', 'Solar Pv'],
    ['CCGT', 'Ccgt'],
    ['offshore_wind_ac', 'Offshore Wind Ac'],
  ])('legend label of %s is %s', (text, label) => expect(formatSeriesLabel(text)).toBe(label));
});

describe('the summary', () => {
  const overall = solve(stats({ total_cost: 900, total_generation_mwh: 5000 }, { unmet_load_percentage: 1.5, total_emissions_tons_co2: 20 }), 75);
  const years = [year(2030, stats({ total_cost: 400 })), year(2040, stats({ total_cost: 500, total_generation_mwh: 2000 }))];

  it('all years: the overall figures, missing ones 0', () => {
    expect(buildSummary(overall, years, 'all')).toMatchObject({ totalCost: 900, generation: 5000, unmetLoadPercentage: 1.5, emissions: 20, solveTime: 75 });
    expect(buildSummary(solve(stats({})), [], 'all')).toMatchObject({ totalCost: 0, generation: 0, unmetLoadPercentage: 0, emissions: 0 });
  });

  it("one year: that year's figures with the overall solve time", () => {
    expect(buildSummary(overall, years, 2040)).toMatchObject({ totalCost: 500, generation: 2000, solveTime: 75 });
  });

  it('none without results, for a year not held, or for results that do not parse (logged)', () => {
    expect(buildSummary(null, [], 'all')).toBeNull();
    expect(buildSummary(overall, years, 2050)).toBeNull();
    expect(buildSummary(solve('{broken'), [], 'all')).toBeNull();
    expect(console.error).toHaveBeenCalledWith('Failed to parse overall solve results:', expect.anything());
  });
});

describe('capacity mix', () => {
  const colours = { gas: '#4169E1', wind: '#87ceeb' };
  const capacity = (by: object) => stats({}, { capacity_by_carrier: by });

  it('one year: a bar per built carrier in its colour, without unmet load', () => {
    const mix = capacityMix([year(2030, capacity({ gas: 100, wind: 80, solar: 0, 'Unmet Load': 5 }))], colours)!;
    expect(singleYearItems(mix)).toEqual([
      { category: 'gas', value: 100, color: '#4169E1' },
      { category: 'wind', value: 80, color: '#87ceeb' },
    ]);
  });

  it('several years: a stacked row per year over every carrier built in any year, in the order first met', () => {
    const mix = capacityMix([year(2040, capacity({ wind: 120, solar: 50 })), year(2030, capacity({ gas: 100, wind: 80 }))], colours)!;
    expect(mix.series.map((s) => [s.key, s.color])).toEqual([
      ['gas', '#4169E1'],
      ['wind', '#87ceeb'],
      ['solar', 'hsl(275, 70%, 50%)'],
    ]);
    expect(mix.rows).toEqual([
      { category: '2030', gas: 100, wind: 80, solar: 0 },
      { category: '2040', gas: 0, wind: 120, solar: 50 },
    ]);
  });

  it('none without years, or when the first year holds nothing built', () => {
    expect(capacityMix([], colours)).toBeNull();
    expect(capacityMix([year(2030, capacity({ 'Unmet Load': 5 })), year(2040, capacity({ gas: 1 }))], colours)).toBeNull();
    expect(capacityMix([year(2030, 'not json')], colours)).toBeNull();
  });

  it('single-year items leave out "Import" and bars at or below 0', () => {
    const items = singleYearItems({
      years: [2030],
      rows: [
        { category: 'Import', Import: 5 },
        { category: 'Gas', gas: 2 },
        { category: 'oil', oil: 0 },
      ],
      series: [
        { key: 'Import', label: 'Import', color: '#111' },
        { key: 'gas', label: 'Gas', color: '#222' },
        { key: 'oil', label: 'oil', color: '#333' },
      ],
    });
    expect(items).toEqual([{ category: 'Gas', value: 2, color: '#222' }]);
  });
});
