import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Component, ComponentType } from '@/bridge';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { DeleteConfirmationDialog } from './DeleteConfirmationDialog';
import {
  confirmationTexts,
  confirmDeletion,
  currentDeleteConfirmation,
  deleteComponentsWithConfirmation,
  deleteComponentWithConfirmation,
  requestDeleteConfirmation,
  type DeleteConfirmationRequest,
} from './deletion';

let fake: FakeBridge;
const onBus = (name: string, type: ComponentType = 'GENERATOR'): Component => ({
  id: 9,
  network_id: 1,
  component_type: type,
  name,
  longitude: null,
  latitude: null,
  carrier_id: null,
  bus_id: 1,
  bus0_id: null,
  bus1_id: null,
});

beforeEach(() => {
  fake = installFakeBridge();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));

describe('the confirmation texts', () => {
  const connected = [
    { component_type: 'GENERATOR', name: 'North wind' },
    { component_type: 'LOAD', name: 'North demand' },
    { component_type: 'UNMET_LOAD', name: 'unmet_load_North' },
  ];
  it.each<[string, DeleteConfirmationRequest, string, string, string]>([
    [
      'one bus with connected components',
      { componentId: 1, componentName: 'North', componentType: 'BUS', connectedComponents: connected },
      'Delete Bus and Connected Components',
      '⚠️ WARNING: Deleting this bus will automatically delete ALL 3 connected component(s). This includes generators, loads, storage units, and other components that depend on this bus for their electrical connection.',
      'Delete BUS',
    ],
    [
      'one component',
      { componentId: 2, componentName: 'Solar park', componentType: 'STORAGE_UNIT' },
      'Delete STORAGE_UNIT',
      'Are you sure you want to delete the storage_unit "Solar park"?',
      'Delete STORAGE_UNIT',
    ],
    [
      'one constraint',
      { componentId: 3, componentName: 'CO2 cap', componentType: 'CONSTRAINT' },
      'Delete CONSTRAINT',
      'Are you sure you want to delete the constraint "CO2 cap"?',
      'Delete CONSTRAINT',
    ],
    [
      'one bus without connected components',
      { componentId: 4, componentName: 'South', componentType: 'BUS' },
      'Delete BUS',
      'Are you sure you want to delete the bus "South"?',
      'Delete BUS',
    ],
    [
      'several, none connected',
      { componentId: 2, componentName: 'a, b', componentType: 'Components', isMultiple: true, componentCount: 2 },
      'Delete 2 Components',
      'You are about to permanently delete 2 component(s).',
      'Delete 2 Components',
    ],
    [
      'several, with connected components',
      { componentId: 1, componentName: 'North, South', componentType: 'Components', isMultiple: true, componentCount: 2, connectedComponents: connected },
      'Delete 2 Components',
      '⚠️ WARNING: You are about to delete 2 component(s), including buses that have 3 connected component(s). Deleting buses will automatically delete ALL their connected components (generators, loads, storage units, etc.).',
      'Delete 2 Components',
    ],
  ])('%s', (_case, request, title, message, confirmLabel) => {
    const texts = confirmationTexts(request);
    expect(texts).toMatchObject({ title, message, confirmLabel, warning: (request.connectedComponents?.length ?? 0) > 0 });
  });
});

describe('the confirmation dialog', () => {
  it('lists what goes with a bus; confirming answers yes, the backdrop no', async () => {
    fake.handle('get_components_connected_to_bus', () => [onBus('North wind'), onBus('North demand', 'LOAD'), onBus('unmet_load_North', 'UNMET_LOAD')]);
    fake.handle('delete_bus_and_connected_components', () => null);
    render(<DeleteConfirmationDialog />);
    const first = deleteComponentWithConfirmation(1, 'North', 'BUS', '/m/grid.db');
    const dialog = await screen.findByRole('dialog', { name: 'Delete Bus and Connected Components' });
    expect(dialog.textContent).toContain('Components that will be deleted along with this bus:');
    expect([...dialog.querySelectorAll('li')].map((li) => li.textContent)).toEqual([
      '• GENERATOR: North wind',
      '• LOAD: North demand',
      '• UNMET_LOAD: unmet_load_North',
    ]);
    expect(dialog.textContent).toContain('⚠️ All of these components will be permanently removed from your network.');
    expect(dialog.textContent).toContain('This action cannot be undone.');
    fireEvent.click(screen.getByTestId('dialog-overlay'));
    expect(await first).toEqual({ success: false, message: 'Deletion cancelled by user' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(fake.calls('delete_bus_and_connected_components')).toEqual([]);

    const second = deleteComponentWithConfirmation(1, 'North', 'BUS', '/m/grid.db');
    fireEvent.click(await screen.findByRole('button', { name: 'Delete BUS' }));
    expect(await second).toEqual({ success: true, message: 'Successfully deleted bus "North" and 3 connected components' });
    expect(fake.calls('delete_bus_and_connected_components').map((c) => c.args)).toEqual([{ dbPath: '/m/grid.db', busId: 1 }]);
  });

  it('answers no to a question that a newer one replaces', async () => {
    const first = requestDeleteConfirmation({ componentId: 1, componentName: 'a', componentType: 'LOAD' });
    void requestDeleteConfirmation({ componentId: 2, componentName: 'b', componentType: 'LOAD' });
    expect(await first).toBe(false);
    expect(currentDeleteConfirmation()?.componentName).toBe('b');
  });
});

describe("deleting a table's rows", () => {
  it.each([
    {
      rows: [{ id: 1, name: 'North', component_type: 'BUS' }],
      asked: { componentType: 'BUS', isMultiple: false, componentCount: 1, connected: 1 },
    },
    {
      rows: [
        { id: 1, name: 'North', component_type: 'BUS' },
        { id: 5, name: 'Gas CCGT', component_type: 'GENERATOR' },
      ],
      asked: { componentType: 'Components', isMultiple: true, componentCount: 2, connected: 1 },
    },
    {
      rows: [{ id: 5, name: 'Gas CCGT', component_type: 'GENERATOR' }],
      asked: { componentType: 'GENERATOR', isMultiple: false, componentCount: 1, connected: 0 },
    },
  ])('asks once for $rows.length row(s) of $asked.componentType, then deletes each', async ({ rows, asked }) => {
    fake.handle('get_components_connected_to_bus', () => [onBus('North wind')]);
    fake.handle('delete_bus_and_connected_components', () => null);
    fake.handle('delete_component', () => null);
    const done = deleteComponentsWithConfirmation(rows, '/m/grid.db', 1);
    await settle();
    const request = currentDeleteConfirmation();
    expect({
      componentType: request?.componentType,
      isMultiple: request?.isMultiple,
      componentCount: request?.componentCount,
      connected: request?.connectedComponents?.length ?? 0,
    }).toEqual(asked);
    expect(request?.componentName).toBe(rows.map((r) => r.name).join(', '));
    confirmDeletion();
    expect(await done).toEqual({ success: true, message: `Successfully deleted ${rows.length} component(s)`, deletedCount: rows.length });
  });

  it('reports the rows that failed', async () => {
    fake.handle('delete_component', ({ request }) => {
      if (request.component_id === 6) throw 'Component not found: 6';
      return null;
    });
    const rows = [
      { id: 5, name: 'a', component_type: 'LOAD' },
      { id: 6, name: 'b', component_type: 'LOAD' },
    ];
    const done = deleteComponentsWithConfirmation(rows, '/m/grid.db', 1);
    await settle();
    confirmDeletion();
    expect(await done).toEqual({
      success: false,
      deletedCount: 1,
      errorCount: 1,
      message: 'Deletion completed with some errors:\nSuccess: 1\nErrors: 1\n\nb: Failed to delete load: Component not found: 6',
    });
  });
});
