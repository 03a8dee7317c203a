import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Carrier, Component, ComponentWithAttributes } from '@/bridge';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { rule } from '@/test/rules';
import { createComponentDraft, DraftError, nearestBuses } from './createDraft';

const DB = '/m/grid.db';
let fake: FakeBridge;

const bus = (id: number, name: string, latitude: number | null, longitude: number | null): Component => ({
  id,
  network_id: 1,
  component_type: 'BUS',
  name,
  latitude,
  longitude,
  carrier_id: null,
  bus_id: null,
  bus0_id: null,
  bus1_id: null,
});
const carrier = (id: number, name: string): Carrier => ({
  id,
  network_id: 1,
  name,
  nice_name: null,
  color: null,
  co2_emissions: 0,
  max_growth: null,
  max_relative_growth: null,
});
const BUSES = [bus(1, 'Far', 10, 10), bus(2, 'Near', 0.1, 0.1), bus(3, 'Middle', 1, 1), bus(4, 'Nowhere', null, null)];
const CARRIERS = [carrier(20, 'AC'), carrier(21, 'electricity')];

const RULES = [
  rule('p_nom', 'float', { default_value_string: '0' }),
  rule('p_nom_max', 'float', { default_value_string: 'inf' }),
  rule('efficiency', 'float', { default_value_string: 'NaN' }),
  rule('committable', 'boolean', { default_value_string: 'True' }),
  rule('build_year', 'int', { default_value_string: '2025' }),
  rule('control', 'string', { default_value_string: ' PQ' }),
  rule('p', 'float', { default_value_string: '0', is_input: false, allows_static: false, allows_timeseries: true }),
];

function answerCreated(id: number) {
  fake.handle('create_component', () => id);
  fake.handle('update_component', () => null);
  fake.handle('list_validation_rules', () => RULES);
  for (const c of ['set_float_attribute', 'set_integer_attribute', 'set_boolean_attribute', 'set_string_attribute', 'set_timeseries_attribute'] as const)
    fake.handle(c, () => null);
  fake.handle('list_components_with_attributes', (): ComponentWithAttributes[] => [
    { component: { ...bus(id, `Generator ${id}`, null, null), component_type: 'GENERATOR', carrier_id: 21, bus_id: 2 }, attributes: {} },
  ]);
}

beforeEach(() => {
  fake = installFakeBridge();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  installBridge(null);
  vi.restoreAllMocks();
});

const input = (componentType: string, extra = {}) => ({
  dbPath: DB,
  networkId: 1,
  componentType,
  position: { lat: 0, lng: 0 },
  carriers: CARRIERS,
  buses: BUSES,
  ...extra,
});

describe('creating a component for the form', () => {
  it('ranks buses by distance, those without coordinates last', () => {
    expect(nearestBuses(BUSES, { lat: 0, lng: 0 }).map((b) => b.name)).toEqual(['Near', 'Middle', 'Far', 'Nowhere']);
  });

  it.each([
    ['generator', { bus_id: 2, bus0_id: null, bus1_id: null, carrier_id: 21 }, BUSES],
    ['line', { bus_id: null, bus0_id: 2, bus1_id: 3, carrier_id: 20 }, BUSES],
    ['line', { bus_id: null, bus0_id: null, bus1_id: null, carrier_id: 20 }, [BUSES[0]]],
    ['store', { bus_id: null, carrier_id: null }, []],
  ])('a new %s takes its nearest buses and default carrier', async (type, expected, buses) => {
    answerCreated(12);
    await createComponentDraft(input(type, { buses, carriers: type === 'store' ? [] : CARRIERS })).catch(() => {});
    expect(fake.calls('create_component')[0].args.request).toMatchObject({ ...expected, latitude: 0, longitude: 0 });
  });

  it('names a new generator by its id and stores every default but inf and not-a-number, outputs included', async () => {
    answerCreated(12);
    const heard: number[] = [];
    const draft = await createComponentDraft(input('generator'), (id) => heard.push(id));
    expect(heard).toEqual([12]);
    expect(fake.calls('update_component')[0].args).toEqual({ request: { db_path: DB, component_id: 12, name: 'Generator 12' } });
    const writes = fake.calls().filter((c) => c.cmd.startsWith('set_')).map((c) => [c.cmd, c.args.attributeName, c.args.value]);
    expect(writes).toEqual([
      ['set_float_attribute', 'p_nom', 0],
      ['set_boolean_attribute', 'committable', true],
      ['set_integer_attribute', 'build_year', 2025],
      ['set_string_attribute', 'control', ' PQ'],
    ]);
    expect(draft.record).toMatchObject({ id: 12, name: 'Generator 12', carrier_name: 'electricity', bus_name: 'Near' });
  });

  it('a copy keeps its name and stores the copied values, timeseries included, never a lazy one', async () => {
    answerCreated(13);
    const points = [{ timestamp: 0, value: 0.5, period_index: 0 }];
    await createComponentDraft(
      input('generator', {
        position: null,
        copyFromData: {
          id: 3,
          name: 'Hydro (copy)',
          bus_id: 3,
          p_nom: 120,
          p_max_pu: { Timeseries: points },
          marginal_cost: { TimeseriesLazy: { length: 24, data_type: 'float', unit: null } },
          network_id: 1,
        },
      }),
    );
    expect(fake.calls('create_component')[0].args.request).toMatchObject({ name: 'Hydro (copy)', bus_id: 3, latitude: null });
    expect(fake.calls('update_component')).toEqual([]);
    expect(fake.calls('set_float_attribute').map((c) => [c.args.attributeName, c.args.value])).toEqual([['p_nom', 120]]);
    expect(fake.calls('set_timeseries_attribute')[0].args).toMatchObject({ attributeName: 'p_max_pu', timeseries: points, scenarioId: null });
  });

  it('a failure after the component exists removes it again and says so', async () => {
    answerCreated(14);
    fake.handle('list_components_with_attributes', () => {
      throw 'database is locked';
    });
    fake.handle('delete_component', () => null);
    const heard: number[] = [];
    const failure = await createComponentDraft(input('generator'), (id) => heard.push(id)).catch((e) => e);
    expect(heard).toEqual([14]);
    expect(failure).toBeInstanceOf(DraftError);
    expect(failure.message).toBe('database is locked (the partly created component was removed)');
    expect(failure.leftOver).toBeNull();
    expect(fake.calls('delete_component')[0].args).toEqual({ request: { db_path: DB, component_id: 14 } });
  });

  it('a component that cannot be removed either is named in the failure and left to the caller', async () => {
    answerCreated(15);
    fake.handle('list_validation_rules', () => {
      throw 'no rules';
    });
    fake.handle('delete_component', () => {
      throw 'disk I/O error';
    });
    const failure = await createComponentDraft(input('generator')).catch((e) => e);
    expect(failure.message).toBe('no rules (component 15 was created and could not be removed: disk I/O error)');
    expect(failure.leftOver).toBe(15);
  });
});
