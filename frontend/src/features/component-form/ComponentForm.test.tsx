import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { DB, renderWithNetwork } from '@/test/network';
import { rule } from '@/test/rules';
import { ComponentForm, formColumns } from './ComponentForm';

let fake: FakeBridge;

beforeEach(() => {
  fake = installFakeBridge();
  fake.handle('list_components', () => []);
  fake.handle('list_carriers', () => []);
  fake.handle('get_multi_scenario_attributes', () => []);
  fake.handle('create_component', () => 30);
  fake.handle('update_component', () => null);
  fake.handle('delete_component', () => null);
  fake.handle('list_validation_rules', () => [rule('p_nom', 'float', { default_value_string: '0', group_name: 'power' })]);
  fake.handle('set_float_attribute', () => null);
  fake.handle('list_components_with_attributes', () => [
    {
      component: { id: 30, network_id: 1, component_type: 'STORE' as const, name: 'Store 30', latitude: null, longitude: null, carrier_id: null, bus_id: null, bus0_id: null, bus1_id: null },
      attributes: { p_nom: { Static: { Float: 0 } } },
    },
  ]);
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

function form(onClose = vi.fn(), onSubmit = vi.fn()) {
  return <ComponentForm isOpen onClose={onClose} onSubmit={onSubmit} componentType="store" networkId={1} dbPath={DB} />;
}

describe('ComponentForm', () => {
  it('never offers carrier, x or y, outputs, or a bus its type and unit', () => {
    const rules = [rule('carrier', 'string'), rule('x', 'float'), rule('type', 'string'), rule('unit', 'string'), rule('v_nom', 'float'), rule('p', 'float', { is_input: false })];
    expect(formColumns('bus', rules).map((c) => c.accessorKey)).toEqual(['name', 'carrier_id', 'latitude', 'longitude', 'v_nom']);
    expect(formColumns('store', rules).map((c) => c.accessorKey)).toContain('type');
  });

  it('cancelling a new component deletes the draft; saving keeps it', async () => {
    const onClose = vi.fn();
    await renderWithNetwork(fake, form(onClose));
    expect(await screen.findByText('Create Store - Store 30')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(fake.calls('delete_component')[0].args).toEqual({ request: { db_path: DB, component_id: 30 } });
  });

  it('Save keeps the component and writes nothing more', async () => {
    const onSubmit = vi.fn();
    await renderWithNetwork(fake, form(vi.fn(), onSubmit));
    await screen.findByText('Create Store - Store 30');
    const before = fake.calls().length;
    fireEvent.click(screen.getByTestId('component-form-save'));
    expect(onSubmit).toHaveBeenCalled();
    expect(fake.calls().slice(before).filter((c) => c.cmd !== 'get_multi_scenario_attributes')).toEqual([]);
  });

  it('a failed creation shows the reason and leaves nothing behind to delete', async () => {
    fake.handle('list_components_with_attributes', () => {
      throw 'database is locked';
    });
    const onClose = vi.fn();
    await renderWithNetwork(fake, form(onClose));
    const error = await screen.findByTestId('component-form-error');
    expect(error.textContent).toBe('Failed to create component: database is locked (the partly created component was removed)');
    expect((screen.getByTestId('component-form-save') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(fake.calls('delete_component')).toHaveLength(1);
  });

  it('refuses to create outside the master scenario', async () => {
    await renderWithNetwork(fake, form(), { scenarioId: 11 });
    expect((await screen.findByTestId('component-form-error')).textContent).toBe(
      'Components can only be created in the master scenario. Please switch to the master scenario to add components.',
    );
    expect(fake.calls('create_component')).toEqual([]);
  });
});

/** Ticks the store's e_cyclic box on the shown tab and waits for its save. */
async function toggleCyclic() {
  const before = fake.calls('set_boolean_attribute').length;
  fireEvent.click(within(screen.getByTestId('field-e_cyclic')).getByRole('checkbox'));
  await waitFor(() => expect(fake.calls('set_boolean_attribute')).toHaveLength(before + 1));
}

describe('ComponentForm keeps what the user was doing', () => {
  beforeEach(() => {
    fake.handle('list_validation_rules', () => [
      rule('p_nom', 'float', { default_value_string: '0', group_name: 'power' }),
      rule('e_cyclic', 'boolean', { default_value_string: 'false', group_name: 'power' }),
    ]);
    fake.handle('set_boolean_attribute', () => null);
  });

  it('stays on its tab after a saved field', async () => {
    await renderWithNetwork(fake, form());
    await screen.findByText('Create Store - Store 30');
    const tabs = screen.getAllByRole('tab');
    const power = tabs.find((t) => t.textContent === 'Power')!;
    expect(tabs[0].getAttribute('aria-selected')).toBe('true');
    fireEvent.click(power);
    await toggleCyclic();
    await waitFor(() => expect(power.getAttribute('aria-selected')).toBe('true'));
    expect(screen.getByTestId('field-e_cyclic')).toBeTruthy();
  });

  it.each([
    { case: 'an untouched draft closes at once', edit: false, answer: null, closed: true },
    { case: 'an edited draft asks and stays when the user says no', edit: true, answer: false, closed: false },
    { case: 'an edited draft asks and is discarded when the user says yes', edit: true, answer: true, closed: true },
  ])('a click on the backdrop: $case', async ({ edit, answer, closed }) => {
    const asked: string[] = [];
    vi.spyOn(window, 'confirm').mockImplementation((question) => {
      asked.push(String(question));
      return Boolean(answer);
    });
    const onClose = vi.fn();
    await renderWithNetwork(fake, form(onClose));
    await screen.findByText('Create Store - Store 30');
    if (edit) {
      fireEvent.click(screen.getAllByRole('tab').find((t) => t.textContent === 'Power')!);
      await toggleCyclic();
    }
    fireEvent.click(screen.getByTestId('dialog-overlay'));
    if (closed) await waitFor(() => expect(onClose).toHaveBeenCalled());
    else await waitFor(() => expect(asked).toHaveLength(1));
    expect(asked).toEqual(edit ? ['Discard the new store?'] : []);
    expect(fake.calls('delete_component')).toHaveLength(closed ? 1 : 0);
    expect(onClose).toHaveBeenCalledTimes(closed ? 1 : 0);
    if (!closed) expect(screen.getByTestId('component-form')).toBeTruthy();
  });
});
