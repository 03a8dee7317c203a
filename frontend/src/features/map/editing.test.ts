import { describe, expect, it } from 'vitest';
import { installFakeBridge } from '@/bridge/fake';
import { cancelDeletion, confirmDeletion, deleteComponentWithConfirmation, generateCopyName, performComponentDeletion, subscribeDeleteConfirmation, currentDeleteConfirmation } from './editing';

describe('generateCopyName', () => {
  it('finds the next free copy name from the base name', () => {
    const cases: Array<[string, string[], string]> = [
      ['Gen', [], 'Gen_copy'],
      ['Gen', ['Gen_copy'], 'Gen_copy_2'],
      ['Gen', ['Gen_copy', 'Gen_copy_2'], 'Gen_copy_3'],
      ['Gen_copy_2', ['Gen_copy_2'], 'Gen_copy'],
      ['a_copy_copy', ['a_copy_copy'], 'a_copy_copy_2'],
      ['_copy', [], '_copy_copy'],
    ];
    for (const [name, existing, expected] of cases) expect(generateCopyName(name, existing)).toBe(expected);
  });
});

describe('deletion', () => {
  it('asks with the components on a bus, deletes them with it, and answers a cancel', async () => {
    const bridge = installFakeBridge();
    const calls: string[] = [];
    bridge.handle('get_components_connected_to_bus', () => [
      { id: 4, network_id: 1, component_type: 'UNMET_LOAD' as const, name: 'North_unmet_load', longitude: null, latitude: null, carrier_id: null, bus_id: 1, bus0_id: null, bus1_id: null },
    ]);
    bridge.handle('delete_bus_and_connected_components', () => {
      calls.push('cascade');
      return null;
    });
    let asked = currentDeleteConfirmation();
    const stop = subscribeDeleteConfirmation(() => (asked = currentDeleteConfirmation()));
    const first = deleteComponentWithConfirmation(1, 'North', 'BUS', '/x.db');
    await new Promise((r) => setTimeout(r, 0));
    expect(asked?.connectedComponents).toEqual([{ component_type: 'UNMET_LOAD', name: 'North_unmet_load' }]);
    cancelDeletion();
    expect(await first).toEqual({ success: false, message: 'Deletion cancelled by user' });
    const second = deleteComponentWithConfirmation(1, 'North', 'BUS', '/x.db');
    await new Promise((r) => setTimeout(r, 0));
    confirmDeletion();
    expect(await second).toEqual({ success: true, message: 'Successfully deleted bus "North" and 1 connected components' });
    expect(calls).toEqual(['cascade']);
    stop();
  });

  it('needs a network for a carrier and reports failures as results', async () => {
    const bridge = installFakeBridge();
    bridge.handle('delete_component', () => {
      throw 'Component not found: 7';
    });
    expect(await performComponentDeletion(3, 'AC', 'CARRIER', '/x.db')).toEqual({
      success: false,
      message: 'Network ID is required for carrier deletion',
    });
    expect(await performComponentDeletion(7, 'G', 'GENERATOR', '/x.db')).toEqual({
      success: false,
      message: 'Failed to delete generator: Component not found: 7',
    });
  });
});
