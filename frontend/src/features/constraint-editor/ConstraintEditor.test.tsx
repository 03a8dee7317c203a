import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { DB, renderWithNetwork } from '@/test/network';
import { priorityValue } from './constraint';
import { ConstraintEditor } from './ConstraintEditor';

let fake: FakeBridge;
const SETTERS = ['set_string_attribute', 'set_boolean_attribute', 'set_integer_attribute'] as const;

beforeEach(() => {
  fake = installFakeBridge();
  fake.handle('list_components', () => []);
  for (const s of SETTERS) fake.handle(s, () => null);
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

const type = (label: RegExp | string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const writes = () =>
  fake
    .calls()
    .filter((c) => (SETTERS as readonly string[]).includes(c.cmd))
    .map((c) => [c.args.componentId, c.args.attributeName, c.args.value, c.args.scenarioId]);

async function mount(props: Partial<Parameters<typeof ConstraintEditor>[0]> = {}, scenarioId?: number) {
  const onSubmit = vi.fn();
  const onClose = vi.fn();
  await renderWithNetwork(fake, <ConstraintEditor open onClose={onClose} onSubmit={onSubmit} networkId={1} dbPath={DB} {...props} />, { scenarioId });
  return { onSubmit, onClose };
}

describe('ConstraintEditor', () => {
  it.each([
    ['2.7', 2],
    ['', 0],
    ['abc', 0],
    [' 12 ', 12],
    ['-3', -3],
  ])('priority %j is stored as %d', (text, value) => {
    expect(priorityValue(text)).toBe(value);
  });

  it('requires a name and code, and sends nothing without them', async () => {
    await mount();
    fireEvent.click(screen.getByTestId('constraint-save'));
    expect((await screen.findByTestId('constraint-error')).textContent).toBe('Constraint name is required');
    type(/^Name/, '  co2  ');
    type(/^Constraint Code/, '   ');
    fireEvent.click(screen.getByTestId('constraint-save'));
    await waitFor(() => expect(screen.getByTestId('constraint-error').textContent).toBe('Constraint code is required'));
    expect(fake.calls('create_component')).toEqual([]);
  });

  it('the example replaces name, description and code but keeps priority and the switch; saving creates and writes all four', async () => {
    fake.handle('create_component', () => 40);
    const { onSubmit, onClose } = await mount();
    type('Priority', '4');
    fireEvent.click(screen.getByLabelText('Active'));
    fireEvent.change(screen.getByLabelText('Example'), { target: { value: 'Primary Energy Limit (CO2 emissions)' } });
    expect((screen.getByLabelText(/^Name/) as HTMLInputElement).value).toBe('Primary Energy Limit');
    expect((screen.getByLabelText('Priority') as HTMLInputElement).value).toBe('4');
    fireEvent.click(screen.getByTestId('constraint-save'));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onSubmit).toHaveBeenCalled();
    expect(fake.calls('create_component')[0].args.request).toMatchObject({ component_type: 'CONSTRAINT', name: 'Primary Energy Limit', carrier_id: null });
    expect(writes()).toEqual([
      [40, 'constraint_code', expect.stringMatching(/^# Primary Energy Limit - Limit total CO2 emissions\n/), 10],
      [40, 'description', 'Limit total CO2 emissions (based on PyPSA source code)', 10],
      [40, 'is_active', false, 10],
      [40, 'priority', 4, 10],
    ]);
  });

  it('a retry after a failed write updates the constraint it created instead of making a second one', async () => {
    fake.handle('create_component', () => 41);
    fake.handle('update_component', () => null);
    let fail = true;
    fake.handle('set_integer_attribute', () => {
      if (fail) throw 'database is locked';
      return null;
    });
    const { onClose } = await mount();
    type(/^Name/, 'cap');
    type(/^Constraint Code/, 'n.add("GlobalConstraint", "cap")');
    fireEvent.click(screen.getByTestId('constraint-save'));
    expect((await screen.findByTestId('constraint-error')).textContent).toBe('Failed to save constraint: database is locked');
    fail = false;
    fireEvent.click(screen.getByTestId('constraint-save'));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(fake.calls('create_component')).toHaveLength(1);
    expect(fake.calls('update_component')[0].args.request).toMatchObject({ component_id: 41, name: 'cap' });
  });

  it('edits the values of the current scenario; unset values open as active with priority 0; an empty description is stored empty', async () => {
    fake.handle('get_component', () => ({ id: 42, network_id: 1, component_type: 'CONSTRAINT' as const, name: 'cap', latitude: null, longitude: null, carrier_id: null, bus_id: null, bus0_id: null, bus1_id: null }));
    fake.handle('get_attribute', ({ attributeName }) => {
      if (attributeName === 'constraint_code') return { Static: { String: 'pass' } };
      throw `Attribute not found: component 42, attribute '${attributeName}'`;
    });
    fake.handle('update_component', () => null);
    const { onClose } = await mount({ isEdit: true, constraintId: 42 }, 11);
    await waitFor(() => expect((screen.getByLabelText(/^Name/) as HTMLInputElement).value).toBe('cap'));
    expect((screen.getByLabelText('Priority') as HTMLInputElement).value).toBe('0');
    expect((screen.getByLabelText('Active') as HTMLInputElement).checked).toBe(true);
    expect(fake.calls('get_attribute').every((c) => c.args.scenarioId === 11)).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Update Constraint' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(fake.calls('update_component')[0].args.request).toEqual({ db_path: DB, component_id: 42, name: 'cap', description: null });
    expect(writes()).toContainEqual([42, 'description', '', 11]);
  });
});
