import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ComponentType } from '@/bridge';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { DB, KEY, renderWithNetwork } from '@/test/network';
import { rule } from '@/test/rules';
import { AssetViewerPanel, showUnit } from './AssetViewerPanel';

let fake: FakeBridge;

const answer = (id: number, component_type: ComponentType, attributes = {}) => ({
  component: { id, network_id: 1, component_type, name: `${component_type} ${id}`, latitude: 59, longitude: 18, carrier_id: null, bus_id: null, bus0_id: null, bus1_id: null },
  attributes,
});

beforeEach(() => {
  fake = installFakeBridge();
  fake.handle('list_components', () => []);
  fake.handle('list_carriers', () => []);
  fake.handle('get_multi_scenario_attributes', () => []);
  fake.handle('list_validation_rules', ({ componentType }) =>
    componentType === 'BUS'
      ? ['type', 'unit', 'x', 'y', 'carrier', 'sub_network', 'slack_generator', 'v_nom'].map((n) => rule(n, 'float', { group_name: 'power', unit: 'kV' }))
      : [rule('p_nom', 'float', { unit: 'MW', group_name: 'power' }), rule('efficiency', 'float', { unit: 'n/a', group_name: 'power' }), rule('p', 'float', { is_input: false, group_name: 'power' })],
  );
  fake.handle('get_component_with_attributes_scenario_aware_single', ({ componentId }) =>
    componentId === 1 ? answer(1, 'BUS') : answer(7, 'GENERATOR', { p_nom: { Static: { Float: 80 } } }),
  );
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

async function mountWith(id: number, type: ComponentType, scenarioId?: number) {
  const mounted = await renderWithNetwork(fake, <AssetViewerPanel />, { scenarioId });
  act(() => mounted.selection().select({ id, name: `${type} ${id}`, component_type: type, networkKey: KEY }));
  await screen.findByTestId('asset-viewer');
  return mounted;
}

describe('AssetViewerPanel', () => {
  it('says so when nothing is picked', async () => {
    await renderWithNetwork(fake, <AssetViewerPanel />);
    expect(screen.getByTestId('asset-empty').textContent).toBe('No asset selectedSelect an asset from the map or network tree to view its details');
  });

  it('a bus shows none of its fixed fields', async () => {
    await mountWith(1, 'BUS');
    const rows = screen.getAllByTestId(/^asset-row-/).map((r) => r.dataset.testid);
    expect(rows).toEqual(['asset-row-name', 'asset-row-carrier_id', 'asset-row-latitude', 'asset-row-longitude', 'asset-row-v_nom']);
  });

  it('marks unset attributes, shows real units only, and stores an input edit in the current scenario', async () => {
    fake.handle('set_float_attribute', () => null);
    await mountWith(7, 'GENERATOR', 11);
    expect(screen.getByTestId('asset-row-p_nom').textContent).toContain('(MW)');
    expect(screen.getByTestId('asset-row-efficiency').textContent).toContain('(not set)');
    expect(screen.getByTestId('asset-row-efficiency').textContent).not.toContain('(n/a)');
    expect(screen.getByTestId('asset-row-bus_id').textContent).toContain('Connected Bus');
    const cell = within(screen.getByTestId('asset-row-efficiency')).getByTestId('cell-efficiency');
    fireEvent.doubleClick(cell.querySelector('span')!);
    fireEvent.change(within(cell).getByTestId('cell-input'), { target: { value: '0.9' } });
    fireEvent.blur(within(cell).getByTestId('cell-input'));
    await waitFor(() => expect(fake.calls('set_float_attribute')[0]?.args).toEqual({ dbPath: DB, componentId: 7, attributeName: 'efficiency', value: 0.9, scenarioId: 11 }));
    await waitFor(() => expect(screen.getByTestId('asset-row-efficiency').textContent).not.toContain('(not set)'));
  });

  it('the Outputs view lists outputs read-only; a type without any says what to do', async () => {
    await mountWith(7, 'GENERATOR');
    fireEvent.click(screen.getByRole('button', { name: 'Outputs' }));
    expect(screen.getAllByTestId(/^asset-row-/).map((r) => r.dataset.testid)).toEqual(['asset-row-p']);
    expect(screen.getByTestId('cell-p').title).toBe('Read-only output attribute');
    cleanup();
    await mountWith(1, 'BUS');
    fireEvent.click(screen.getByRole('button', { name: 'Outputs' }));
    expect(screen.getByTestId('asset-empty').textContent).toBe('No output attributes availableTry switching to inputs or select a different component');
  });

  it.each([
    ['MW', true],
    ['°', false],
    ['n/a', false],
    [' N/A ', false],
    ['%', false],
    [undefined, false],
  ])('unit %j shown: %s', (unit, shown) => {
    expect(showUnit(unit)).toBe(shown);
  });
});
