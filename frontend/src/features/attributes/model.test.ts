import { describe, expect, it } from 'vitest';
import { rule } from '@/test/rules';
import {
  displayText,
  getOrderedGroups,
  parseDefaultValue,
  parseDescriptionOptions,
  plainValue,
  structuralColumns,
  toComponentRecord,
  validationRulesToColumns,
} from './model';

describe('attribute model', () => {
  it.each([
    ['inf', 'float', Number.POSITIVE_INFINITY],
    ['-inf', 'float', Number.NEGATIVE_INFINITY],
    ['NaN', 'float', Number.NaN],
    ['12.5 MW', 'float', 12.5],
    ['abc', 'float', Number.NaN],
    ['7.9', 'int', 7],
    ['True', 'boolean', true],
    ['yes', 'boolean', false],
    ['PQ', 'string', 'PQ'],
    ['None', 'float', undefined],
    ['', 'float', undefined],
  ])('parses the default %j of a %s rule', (text, type, expected) => {
    expect(parseDefaultValue(text, type)).toEqual(expected);
  });

  it('makes columns from rules, with a header from the name when there is no display name', () => {
    const [named, plain] = validationRulesToColumns([
      rule('p_nom', 'float', { display_name: 'Nominal Power', unit: 'MW', default_value_string: '0', is_required: true }),
      rule('marginal_cost_quadratic', 'float', { is_input: false, unit: '' }),
    ]);
    expect(named).toEqual({ accessorKey: 'p_nom', header: 'Nominal Power', dataType: 'float', unit: 'MW', isRequired: true, isInput: true, defaultValue: 0 });
    expect(plain.header).toBe('Marginal Cost Quadratic');
    expect(plain).not.toHaveProperty('unit');
  });

  it.each([
    ['load', ['basic', 'power', 'economics', 'other'], ['basic', 'power', 'other', 'economics']],
    ['unmet_load', ['control', 'power', 'economics', 'basic'], ['basic', 'power', 'economics', 'control']],
    ['GENERATOR', [], ['basic', 'power', 'economics', 'control', 'other']],
  ])('orders the groups of %s', (type, keys, expected) => {
    expect(getOrderedGroups(type, keys)).toEqual(expected);
  });

  it('reads options from a description only when it quotes two or more', () => {
    expect(parseDescriptionOptions('Control strategy: "PQ", "PV" or "Slack".')).toEqual(['PQ', 'PV', 'Slack']);
    expect(parseDescriptionOptions('Energy carrier: can be "AC" or "DC" for electrical buses, or "heat" or "gas".')).toEqual(['AC', 'DC', 'heat', 'gas']);
    expect(parseDescriptionOptions('Only "one" here')).toBeNull();
    expect(parseDescriptionOptions(null)).toBeNull();
  });

  it('places the buses by kind of component', () => {
    const keys = (type: string) => structuralColumns(type).map((c) => c.accessorKey);
    expect(keys('generator')).toEqual(['name', 'carrier_id', 'latitude', 'longitude', 'bus_id']);
    expect(keys('link')).toEqual(['name', 'carrier_id', 'latitude', 'longitude', 'bus0_id', 'bus1_id']);
    expect(keys('bus')).toEqual(['name', 'carrier_id', 'latitude', 'longitude']);
    expect(structuralColumns('constraint', { bare: true }).map((c) => c.accessorKey)).toEqual(['name']);
  });

  it.each([
    [1.0, 'int', '1'],
    [3.14159, 'float', '3.142'],
    [2.5000001, 'float', '2.5'],
    [1.25, 'number', '1.25'],
    [0.0004, 'float', '0'],
    [3.14159, 'string', '3.14159'],
  ])('shows %s of a %s column as %s', (value, type, text) => {
    expect(displayText(value, type)).toBe(text);
  });

  it('flattens an answer: statics unwrapped, timeseries kept tagged, names of carrier and buses looked up', () => {
    const record = toComponentRecord(
      {
        component: { id: 5, network_id: 1, component_type: 'GENERATOR', name: 'G', latitude: 0, longitude: 0, carrier_id: 99, bus_id: 2, bus0_id: null, bus1_id: null },
        attributes: { p_nom: { Static: { Float: 100 } }, p_max_pu: { TimeseriesLazy: { length: 24, data_type: 'float', unit: null } } },
      },
      [],
      [{ id: 2, network_id: 1, component_type: 'BUS', name: 'North', latitude: null, longitude: null, carrier_id: null, bus_id: null, bus0_id: null, bus1_id: null }],
    );
    expect(record).toMatchObject({ p_nom: 100, carrier_name: '—', bus_name: 'North', latitude: 0 });
    expect(record.p_max_pu).toEqual({ TimeseriesLazy: { length: 24, data_type: 'float', unit: null } });
    expect(plainValue(record.p_max_pu)).toBe('Timeseries');
    expect(plainValue({ Static: { Boolean: false } })).toBe(false);
  });
});
