import { describe, expect, it } from 'vitest';
import { rule } from '@/test/rules';
import { carrierColours, carrierField, componentColumns, componentRow, pluralOf, usageList, walkColour } from './rows';

const component = { id: 3, network_id: 1, component_type: 'GENERATOR' as const, name: 'G', latitude: 1, longitude: 2, carrier_id: 5, bus_id: 7, bus0_id: null, bus1_id: null };

describe('table rows and columns', () => {
  it.each([
    ['bus', 'Buses'],
    ['storage_unit', 'Storage units'],
    ['unmet_load', 'Unmet loads'],
    ['carrier', 'Carriers'],
    ['constraint', 'Constraints'],
    ['generator', 'Generators'],
  ])('the plural of %s is %s', (value, plural) => {
    expect(pluralOf(value)).toBe(plural);
  });

  it('fills attributes without a stored value from the rule defaults; inf and outputs stay absent', () => {
    const rules = [
      rule('p_nom', 'float', { default_value_string: '0' }),
      rule('p_nom_max', 'float', { default_value_string: 'inf' }),
      rule('committable', 'boolean', { default_value_string: 'TRUE' }),
      rule('build_year', 'int', { default_value_string: '2025' }),
      rule('control', 'string'),
      rule('p', 'float', { is_input: false, default_value_string: '0' }),
      rule('marginal_cost', 'float', { default_value_string: '5' }),
    ];
    const row = componentRow({ component, attributes: { marginal_cost: { Static: { Float: 12 } }, p_max_pu: { TimeseriesLazy: { length: 24, data_type: 'float', unit: null } } } }, rules, false);
    expect(row).toEqual({
      id: 3,
      name: 'G',
      component_type: 'GENERATOR',
      bus_id: 7,
      bus0_id: null,
      bus1_id: null,
      latitude: 1,
      longitude: 2,
      carrier_id: 5,
      marginal_cost: 12,
      p_max_pu: { TimeseriesLazy: { length: 24, data_type: 'float', unit: null } },
      p_nom: 0,
      committable: true,
      build_year: 2025,
      control: 'NONE',
    });
    const constraint = componentRow({ component: { ...component, component_type: 'CONSTRAINT' }, attributes: {} }, [], true);
    expect(constraint).not.toHaveProperty('carrier_id');
  });

  it('shows inputs or outputs with the name always; a bus without its fixed fields; constraints without a switch', () => {
    const rules = [
      rule('v_nom', 'float', { group_name: 'power' }),
      rule('x', 'float'),
      rule('carrier', 'string'),
      rule('marginal_price', 'float', { is_input: false, group_name: 'economics' }),
    ];
    expect(componentColumns('bus', rules, true).map((c) => c.accessorKey)).toEqual(['name', 'carrier_id', 'latitude', 'longitude', 'v_nom']);
    expect(componentColumns('bus', rules, false).map((c) => c.accessorKey)).toEqual(['name', 'marginal_price']);
    expect(componentColumns('unmet_load', [], true).map((c) => c.accessorKey)).toContain('bus_id');
    expect(componentColumns('constraint', [rule('constraint_code', 'string'), rule('p', 'float', { is_input: false })], true).map((c) => c.accessorKey)).toEqual([
      'name',
      'constraint_code',
      'p',
    ]);
  });

  it.each([
    ['max_relative_growth', 0, { max_relative_growth: 0 }],
    ['max_growth', '', { max_growth: null }],
    ['co2_emissions', '0.25', { co2_emissions: 0.25 }],
    ['nice_name', '', { nice_name: null }],
    ['name', 'gas', { name: 'gas' }],
  ])('a carrier cell %s = %j is sent as %j', (key, value, field) => {
    expect(carrierField(key, value)).toEqual(field);
  });

  it('refuses a carrier number that is not one', () => {
    expect(() => carrierField('co2_emissions', 'lots')).toThrow();
  });

  it('recolours carriers by name along the hue walk, with saturation and lightness alternating', () => {
    const coloured = carrierColours(
      [
        { id: 1, name: 'c' },
        { id: 2, name: 'a' },
        { id: 3, name: 'b' },
      ],
      0.25,
    );
    expect(coloured.map((c) => c.name)).toEqual(['a', 'b', 'c']);
    expect(coloured.map((c) => c.color)).toEqual([0, 1, 2].map((i) => walkColour(i, 0.25).hex));
    expect([0, 1, 2].map((i) => [walkColour(i, 0.25).saturation, walkColour(i, 0.25).lightness])).toEqual([
      [65, 45],
      [80, 65],
      [95, 45],
    ]);
    expect(walkColour(0, 0).hex).toBe('#bd2828');
    expect(walkColour(0, 1 / 3).hex).toBe('#28bd28');
  });

  it('lists what uses a carrier', () => {
    expect(usageList({ GENERATOR: 2, LOAD: 1 })).toBe('2 generators, 1 load');
  });
});
