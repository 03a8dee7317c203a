import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AttributeValue, Carrier, CarrierSchemaColumn, Component, ComponentType } from '@/bridge';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { DB, renderWithNetwork } from '@/test/network';
import { rule } from '@/test/rules';
import { DatabaseTable } from './DatabaseTable';

let fake: FakeBridge;
let alerts: string[];

const component = (id: number, component_type: ComponentType, name: string, extra: Partial<Component> = {}): Component => ({
  id,
  network_id: 1,
  component_type,
  name,
  latitude: null,
  longitude: null,
  carrier_id: null,
  bus_id: null,
  bus0_id: null,
  bus1_id: null,
  ...extra,
});
const carrier = (id: number, name: string): Carrier => ({ id, network_id: 1, name, nice_name: null, color: '#3498db', co2_emissions: 0, max_growth: null, max_relative_growth: 0 });

const BUSES = Array.from({ length: 60 }, (_, i) => component(i + 1, 'BUS', `Bus ${String(i + 1).padStart(2, '0')}`));
const GENERATORS = [component(100, 'GENERATOR', 'Hydro', { bus_id: 1 }), component(101, 'GENERATOR', 'Wind', { bus_id: 2 })];

beforeEach(() => {
  fake = installFakeBridge();
  fake.handle('list_components', ({ request }) => (request.component_type === 'BUS' ? BUSES : request.component_type === 'GENERATOR' ? GENERATORS : []));
  fake.handle('list_carriers', () => [carrier(20, 'gas'), carrier(21, 'wind')]);
  fake.handle('get_multi_scenario_attributes', () => []);
  fake.handle('list_validation_rules', ({ componentType }) =>
    componentType === 'GENERATOR'
      ? [rule('p_nom', 'float', { unit: 'MW', default_value_string: '0', group_name: 'power' }), rule('p', 'float', { is_input: false, group_name: 'power' })]
      : [rule('v_nom', 'float', { group_name: 'power' })],
  );
  fake.handle('get_components_with_attributes_scenario_aware', ({ componentType }) =>
    (componentType === 'GENERATOR' ? GENERATORS : BUSES).map((c) => ({
      component: c,
      attributes: (c.id === 100 ? { p_nom: { Static: { Float: 50 } } } : {}) as Record<string, AttributeValue>,
    })),
  );
  alerts = [];
  vi.spyOn(window, 'alert').mockImplementation((m) => alerts.push(String(m)));
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

const chooseType = (label: string) => {
  fireEvent.click(screen.getByRole('combobox', { name: 'Table type' }));
  fireEvent.click(screen.getByRole('option', { name: label }));
};
const editCell = (row: string, key: string, text: string) => {
  const cell = within(screen.getByTestId(`row-${row}`)).getByTestId(`cell-${key}`);
  fireEvent.doubleClick(cell.querySelector('span')!);
  const input = within(cell).getByTestId('cell-input');
  fireEvent.change(input, { target: { value: text } });
  fireEvent.keyDown(input, { key: 'Enter' });
  fireEvent.blur(input);
  return cell;
};

describe('DatabaseTable', () => {
  it('an edited p_nom is written at once, as a float, in the current scenario', async () => {
    fake.handle('set_float_attribute', () => null);
    await renderWithNetwork(fake, <DatabaseTable componentType="generator" />, { scenarioId: 11 });
    await screen.findByTestId('row-Hydro');
    expect(within(screen.getByTestId('row-Wind')).getByTestId('cell-p_nom').textContent).toBe('0');
    editCell('Hydro', 'p_nom', '100');
    await waitFor(() => expect(fake.calls('set_float_attribute')).toHaveLength(1));
    expect(fake.calls('set_float_attribute')[0].args).toEqual({ dbPath: DB, componentId: 100, attributeName: 'p_nom', value: 100, scenarioId: 11 });
    await waitFor(() => expect(within(screen.getByTestId('row-Hydro')).getByTestId('cell-p_nom').textContent).toBe('100'));
    expect(fake.calls('get_components_with_attributes_scenario_aware')).toHaveLength(1);
  });

  it('a failed edit shows the reason in the cell and the stored value', async () => {
    fake.handle('set_float_attribute', () => {
      throw 'Value 999 is above the maximum 1 of p_nom';
    });
    await renderWithNetwork(fake, <DatabaseTable componentType="generator" />);
    await screen.findByTestId('row-Hydro');
    const cell = editCell('Hydro', 'p_nom', '999');
    expect((await within(cell).findByTestId('cell-error')).textContent).toBe('Value 999 is above the maximum 1 of p_nom');
    expect(cell.textContent).toMatch(/^50/);
  });

  it('a name edit renames the component itself', async () => {
    fake.handle('update_component', () => null);
    await renderWithNetwork(fake, <DatabaseTable componentType="generator" />);
    await screen.findByTestId('row-Hydro');
    editCell('Hydro', 'name', 'Hydro North');
    await waitFor(() => expect(fake.calls('update_component')[0]?.args).toEqual({ request: { db_path: DB, component_id: 100, name: 'Hydro North' } }));
  });

  it('the Outputs view shows the name and the outputs only', async () => {
    await renderWithNetwork(fake, <DatabaseTable componentType="generator" />);
    await screen.findByTestId('row-Hydro');
    fireEvent.click(screen.getByRole('button', { name: 'Outputs' }));
    const headers = screen.getAllByRole('columnheader').map((h) => h.querySelector('button')?.title ?? '');
    expect(headers).toEqual(['', 'Name', 'P']);
  });

  it('keeps each type its own page, sort and filter', async () => {
    await renderWithNetwork(fake, <DatabaseTable componentType="bus" />);
    await screen.findByTestId('row-Bus 01');
    expect(screen.getByTestId('page-indicator').textContent).toBe('1 of 2');
    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    expect(screen.getByTestId('page-indicator').textContent).toBe('2 of 2');
    expect(screen.getByTestId('row-Bus 60')).toBeTruthy();
    chooseType('Generators');
    await screen.findByTestId('row-Hydro');
    expect(screen.getByTestId('page-indicator').textContent).toBe('1 of 1');
    chooseType('Buses');
    await screen.findByTestId('row-Bus 60');
    expect(screen.getByTestId('page-indicator').textContent).toBe('2 of 2');
  });

  it("reads the scenario counts of a page's cells in one question once the page is drawn, and none for carriers", async () => {
    fake.handle('get_multi_scenario_attributes', ({ componentIds }) =>
      componentIds.includes(52) ? [{ component_id: 52, attribute_name: 'v_nom', scenario_count: 2 }] : [],
    );
    await renderWithNetwork(fake, <DatabaseTable componentType="bus" />);
    await screen.findByTestId('row-Bus 01');
    await waitFor(() => expect(fake.calls('get_multi_scenario_attributes')).toHaveLength(1));
    expect(fake.calls('get_multi_scenario_attributes')[0].args).toEqual({ dbPath: DB, componentIds: BUSES.slice(0, 50).map((b) => b.id) });
    expect(screen.queryByTestId('scenario-mark-v_nom')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    const mark = await within(await screen.findByTestId('row-Bus 52')).findByTestId('scenario-mark-v_nom');
    expect(mark.textContent).toBe('2');
    expect(fake.calls('get_multi_scenario_attributes').map((c) => c.args.componentIds)).toEqual([
      BUSES.slice(0, 50).map((b) => b.id),
      BUSES.slice(50).map((b) => b.id),
    ]);
    expect(screen.getAllByTestId('scenario-mark-v_nom')).toHaveLength(1);
    cleanup();
    fake.handle('get_carrier_schema', () => [{ accessorKey: 'name', header: 'Name', dataType: 'string', isRequired: true, isInput: true, description: 'Carrier name' }] satisfies CarrierSchemaColumn[]);
    await renderWithNetwork(fake, <DatabaseTable componentType="carrier" />);
    await screen.findByTestId('row-gas');
    expect(fake.calls('get_multi_scenario_attributes')).toHaveLength(2);
  });

  it('refuses to delete a carrier in use, naming what uses it', async () => {
    fake.handle('get_carrier_schema', () => [
      { accessorKey: 'name', header: 'Name', dataType: 'string', isRequired: true, isInput: true, description: 'Carrier name' },
      { accessorKey: 'color', header: 'Color', dataType: 'string', isRequired: false, isInput: true, description: 'Color' },
    ] satisfies CarrierSchemaColumn[]);
    fake.handle('check_carrier_usage', () => ({ carrier_id: 20, carrier_name: 'gas', can_delete: false, total_components: 2, usage_by_type: { GENERATOR: 2 }, message: '' }));
    fake.handle('delete_carrier', () => null);
    await renderWithNetwork(fake, <DatabaseTable componentType="carrier" />);
    await screen.findByTestId('row-gas');
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select gas' }));
    fireEvent.click(screen.getByRole('button', { name: 'Delete selected components (1 selected)' }));
    await waitFor(() => expect(alerts).toHaveLength(1));
    expect(alerts[0]).toBe(
      'Cannot delete the following carriers because they are in use:\n\n• gas: used by 2 generators\n\nPlease remove or reassign these components first.',
    );
    expect(fake.calls('delete_carrier')).toEqual([]);
  });

  it("a carrier's colour picked from the picker is saved at once", async () => {
    fake.handle('get_carrier_schema', () => [{ accessorKey: 'color', header: 'Color', dataType: 'string', isRequired: false, isInput: true, description: 'Color' }] satisfies CarrierSchemaColumn[]);
    fake.handle('update_carrier', () => null);
    await renderWithNetwork(fake, <DatabaseTable componentType="carrier" />);
    await screen.findByTestId('row-gas');
    fireEvent.click(within(screen.getByTestId('row-gas')).getByTestId('carrier-color-swatch'));
    fireEvent.click(within(screen.getByTestId('carrier-color-picker')).getByTitle('#22c55e'));
    await waitFor(() => expect(fake.calls('update_carrier')[0]?.args).toEqual({ request: { db_path: DB, carrier_id: 20, color: '#22c55e' } }));
    await waitFor(() => expect(screen.queryByTestId('carrier-color-picker')).toBeNull());
  });

  it('keeps the selection boxes and the names pinned at the left when scrolled sideways', async () => {
    const many = Array.from({ length: 40 }, (_, i) => rule(`a${String(i).padStart(2, '0')}`, 'float', { group_name: 'power' }));
    fake.handle('list_validation_rules', () => many);
    await renderWithNetwork(fake, <DatabaseTable componentType="generator" />);
    const row = await screen.findByTestId('row-Hydro');
    expect(within(row).queryByTestId('cell-a00')).not.toBeNull();
    const scroller = screen.getByTestId('table-grid').closest('.overflow-auto') as HTMLElement;
    scroller.scrollLeft = 4000;
    fireEvent.scroll(scroller);
    await waitFor(() => expect(within(screen.getByTestId('row-Hydro')).queryByTestId('cell-a00')).toBeNull());
    const pinned = [...screen.getByTestId('row-Hydro').querySelectorAll('td[data-pinned="left"]')] as HTMLElement[];
    expect(pinned.map((td) => [td.style.position, td.style.left])).toEqual([
      ['sticky', '0px'],
      ['sticky', '36px'],
    ]);
    expect(within(pinned[1]).getByTestId('cell-name').textContent).toBe('Hydro');
    const header = [...screen.getByTestId('table-grid').querySelectorAll('thead th[data-pinned="left"]')].map((th) => th.textContent);
    expect(header[1]).toContain('Name');
  });
});
