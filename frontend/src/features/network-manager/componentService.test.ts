import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Component, ComponentType, ValidationRule } from '@/bridge';
import { installFakeBridge, installBridge, type FakeBridge } from '@/bridge/fake';
import { buildMapData, chooseSetter, ComponentService } from './componentService';

const rule = (attribute_name: string, data_type: ValidationRule['data_type'], allows_static = true): ValidationRule => ({
  component_type: 'GENERATOR',
  attribute_name,
  display_name: attribute_name,
  data_type,
  unit: null,
  default_value_string: null,
  allowed_storage_types: allows_static ? 'static_or_timeseries' : 'timeseries',
  allows_static,
  allows_timeseries: true,
  is_required: false,
  is_input: true,
  description: null,
  default_value: null,
  group_name: 'basic',
});

describe('chooseSetter: the setter comes from the attribute rule, not the value', () => {
  it.each([
    ['100 for a float is a float', rule('p_nom', 'float'), 100, { ok: true, command: 'set_float_attribute', value: 100 }],
    ['2.5 for a float', rule('p_nom', 'float'), 2.5, { ok: true, command: 'set_float_attribute', value: 2.5 }],
    ['"2.5" typed into a float', rule('p_nom', 'float'), '2.5', { ok: true, command: 'set_float_attribute', value: 2.5 }],
    ['0 for a float', rule('p_nom', 'float'), 0, { ok: true, command: 'set_float_attribute', value: 0 }],
    ['3 for an int', rule('priority', 'int'), 3, { ok: true, command: 'set_integer_attribute', value: 3 }],
    ['3.0 for an int', rule('priority', 'int'), 3.0, { ok: true, command: 'set_integer_attribute', value: 3 }],
    ['"7" for an int', rule('priority', 'int'), '7', { ok: true, command: 'set_integer_attribute', value: 7 }],
    ['true for a boolean', rule('committable', 'boolean'), true, { ok: true, command: 'set_boolean_attribute', value: true }],
    ['"False" for a boolean', rule('committable', 'boolean'), 'False', { ok: true, command: 'set_boolean_attribute', value: false }],
    ['42 for a string is the text 42', rule('note', 'string'), 42, { ok: true, command: 'set_string_attribute', value: '42' }],
    ['true for a string is the text true', rule('note', 'string'), true, { ok: true, command: 'set_string_attribute', value: 'true' }],
  ] as const)('%s', (_, r, value, expected) => {
    expect(chooseSetter(r, value, r.attribute_name)).toEqual(expected);
  });

  it.each([
    ['2.5 for an int', rule('priority', 'int'), 2.5],
    ['text for a float', rule('p_nom', 'float'), 'lots'],
    ['an empty text for a float', rule('p_nom', 'float'), ''],
    ['Infinity for a float (JSON cannot carry it)', rule('p_nom', 'float'), Infinity],
    ['a boolean for a float', rule('p_nom', 'float'), true],
    ['1 for a boolean', rule('committable', 'boolean'), 1],
    ['an attribute that allows no static value', rule('p_max_pu_t', 'float', false), 1],
    ['an attribute without a rule', undefined, 1],
  ] as const)('refuses %s', (_, r, value) => {
    expect(chooseSetter(r, value, 'x').ok).toBe(false);
  });
});

const component = (id: number, type: ComponentType, change: Partial<Component> = {}): Component => ({
  id,
  network_id: 1,
  component_type: type,
  name: `${type}${id}`,
  longitude: 10,
  latitude: 50,
  carrier_id: null,
  bus_id: null,
  bus0_id: null,
  bus1_id: null,
  ...change,
});

describe('buildMapData', () => {
  it.each([
    ['a component at (50, 10) gets a node', [component(1, 'BUS')], [1]],
    ['a coordinate of 0 is a coordinate: (0, 10)', [component(1, 'BUS', { latitude: 0 })], [1]],
    ['a coordinate of 0 is a coordinate: (0, 0)', [component(1, 'BUS', { latitude: 0, longitude: 0 })], [1]],
    ['a null latitude gets no node', [component(1, 'BUS', { latitude: null })], []],
    ['a null longitude gets no node', [component(1, 'BUS', { longitude: null })], []],
  ])('%s', (_, buses, ids) => {
    expect(buildMapData(1, 'Grid', { BUS: buses }).nodes.map((n) => n.id)).toEqual(ids);
  });

  it('orders nodes by type, fills their properties, and draws lines between placed buses', () => {
    const data = buildMapData(7, 'Grid', {
      BUS: [component(1, 'BUS'), component(2, 'BUS', { latitude: 0, longitude: 0 }), component(3, 'BUS', { latitude: null })],
      GENERATOR: [component(4, 'GENERATOR', { bus_id: 1 })],
      LOAD: [component(5, 'LOAD', { bus_id: 2 })],
      LINE: [
        component(6, 'LINE', { bus0_id: 1, bus1_id: 2, latitude: null, longitude: null }),
        component(7, 'LINE', { bus0_id: 1, bus1_id: 3 }),
        component(8, 'LINE', { bus0_id: 1, bus1_id: 99 }),
        component(9, 'LINE', { bus0_id: 1 }),
      ],
      LINK: [component(10, 'LINK', { bus0_id: 2, bus1_id: 1 })],
    });
    expect(data.network_id).toBe(7);
    expect(data.nodes.map((n) => [n.id, n.component_type])).toEqual([
      [1, 'BUS'],
      [2, 'BUS'],
      [4, 'GENERATOR'],
      [5, 'LOAD'],
    ]);
    expect(data.nodes[2].properties).toEqual({ id: '4', bus_id: '1', bus0_id: '', bus1_id: '' });
    expect(data.edges.map((e) => [e.id, e.from_node_id, e.to_node_id, e.to_latitude])).toEqual([
      [6, 1, 2, 0],
      [10, 2, 1, 50],
    ]);
  });
});

describe('ComponentService over the fake bridge', () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    installBridge(null);
    vi.restoreAllMocks();
  });

  it('creates a component with coordinate 0 kept and every extra field written through its rule\'s setter', async () => {
    fake.handle('create_component', () => 42);
    fake.handle('list_validation_rules', () => [
      rule('p_nom', 'float'),
      rule('committable', 'boolean'),
      rule('priority', 'int'),
      rule('note', 'string'),
    ]);
    for (const name of ['set_float_attribute', 'set_integer_attribute', 'set_boolean_attribute', 'set_string_attribute'] as const)
      fake.handle(name, () => null);
    const id = await ComponentService.createComponent('/m/grid.db', 1, 'generator', {
      name: 'G1',
      description: '',
      latitude: 0,
      longitude: 12.5,
      bus_id: 3,
      carrier_id: 0,
      p_nom: 100,
      committable: 'true',
      priority: 2,
      note: 5,
      unknown_attribute: 1,
    });
    expect(id).toBe(42);
    expect(fake.calls('create_component')[0].args).toEqual({
      request: {
        db_path: '/m/grid.db',
        network_id: 1,
        component_type: 'GENERATOR',
        name: 'G1',
        description: null,
        latitude: 0,
        longitude: 12.5,
        carrier_id: null,
        bus_id: 3,
        bus0_id: null,
        bus1_id: null,
      },
    });
    const writes = fake
      .calls()
      .filter((c) => c.cmd.startsWith('set_'))
      .map((c) => [c.cmd, c.args.attributeName, c.args.value, c.args.scenarioId]);
    expect(writes).toEqual([
      ['set_float_attribute', 'p_nom', 100, null],
      ['set_boolean_attribute', 'committable', true, null],
      ['set_integer_attribute', 'priority', 2, null],
      ['set_string_attribute', 'note', '5', null],
    ]);
  });

  it('a failing setter is logged and the next one follows', async () => {
    fake.handle('create_component', () => 5);
    fake.handle('list_validation_rules', () => [rule('a', 'float'), rule('b', 'float')]);
    fake.handle('set_float_attribute', ({ attributeName }) => {
      if (attributeName === 'a') throw 'Attribute refused';
      return null;
    });
    await ComponentService.createComponent('/m/grid.db', 1, 'GENERATOR', { name: 'G', a: 1, b: 2 });
    expect(fake.calls('set_float_attribute').map((c) => c.args.attributeName)).toEqual(['a', 'b']);
    expect(console.warn).toHaveBeenCalledWith('⚠️ Failed to set attribute a:', 'Attribute refused');
  });

  it('a failing create_component is passed on', async () => {
    fake.handle('create_component', () => {
      throw 'UNIQUE constraint failed';
    });
    await expect(ComponentService.createComponent('/m/grid.db', 1, 'BUS', { name: 'B' })).rejects.toBe('UNIQUE constraint failed');
  });

  it('map data: a failing list counts as empty', async () => {
    fake.handle('list_components', ({ request }) => {
      if (request.component_type === 'LOAD') throw 'boom';
      return request.component_type === 'BUS' ? [component(1, 'BUS'), component(2, 'BUS')] : [];
    });
    const data = await ComponentService.loadNetworkMapData('/m/grid.db', 1, 'Grid');
    expect(data.nodes).toHaveLength(2);
    expect(fake.calls('list_components')).toHaveLength(7);
  });

  it('counts: one get_component_counts for the seven types (others left out, an absent one 0); a failure counts 0', async () => {
    fake.handle('get_component_counts', () => ({ BUS: 2, GENERATOR: 5, UNMET_LOAD: 2, CONSTRAINT: 1 }));
    await expect(ComponentService.loadComponentCounts('/m/grid.db', 1)).resolves.toEqual({
      bus: 2,
      generator: 5,
      load: 0,
      line: 0,
      link: 0,
      store: 0,
      storage_unit: 0,
    });
    expect(fake.calls('get_component_counts')).toHaveLength(1);
    expect(fake.calls('list_components')).toHaveLength(0);
    fake.handle('get_component_counts', () => {
      throw 'no such network';
    });
    const counts = await ComponentService.loadComponentCounts('/m/grid.db', 1);
    expect(Object.values(counts)).toEqual([0, 0, 0, 0, 0, 0, 0]);
  });

  it('loadNetworkInfo and loadNetworks answer null and [] on failure', async () => {
    await expect(ComponentService.loadNetworkInfo('/m/none.db', 1)).resolves.toBeNull();
    await expect(ComponentService.loadNetworks('/m/none.db')).resolves.toEqual([]);
  });
});
