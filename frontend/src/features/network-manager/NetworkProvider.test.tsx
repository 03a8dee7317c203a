import { QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, render, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NetworkInfo, Scenario } from '@/bridge';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { dispatchWindowEvent, eventBus } from '@/events';
import { createQueryClient } from '@/lib/query';
import { NetworkProvider, useNetworkManager, type NetworkManager } from './NetworkProvider';

const network = (id: number, name: string): NetworkInfo => ({
  id,
  name,
  description: null,
  created_at: '2026-01-01 00:00:00',
  updated_at: '2026-01-01 00:00:00',
  time_resolution: 'PT1H',
  start_time: null,
  end_time: null,
  unmet_load_active: false,
});
const scenario = (id: number, is_master: boolean, name: string): Scenario => ({
  id,
  network_id: 2,
  name,
  description: null,
  is_master,
  created_at: '2026-01-01 00:00:00',
});

let fake: FakeBridge;
let manager: NetworkManager;

function Probe() {
  manager = useNetworkManager();
  return null;
}

function mount() {
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <NetworkProvider>
        <Probe />
      </NetworkProvider>
    </QueryClientProvider>,
  );
}

beforeEach(() => {
  fake = installFakeBridge();
  fake.handle('list_networks', () => [network(2, 'Newest'), network(1, 'Oldest')]);
  fake.handle('list_components', () => []);
  fake.handle('list_scenarios', () => [scenario(10, true, 'Main'), scenario(11, false, 'High demand')]);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

describe('NetworkProvider', () => {
  it('fails loudly outside its provider', () => {
    expect(() => render(<Probe />)).toThrow('useNetworkManager must be used within a NetworkProvider');
  });

  it('"file-selected" opens the newest network, loads its scenarios and makes it current 50 ms later', async () => {
    mount();
    act(() => dispatchWindowEvent('file-selected', { filePath: '/m/grid.db' }));
    await waitFor(() => expect(manager.currentNetworkKey).toBe('/m/grid.db:2'));
    expect(manager.currentNetwork?.networkInfo.name).toBe('Newest');
    expect(manager.currentNetwork?.dbName).toBe('grid');
    expect(manager.currentNetwork?.currentScenarioId).toBe(10);
    expect(manager.isTransitioning).toBe(false);
    expect(fake.calls('list_components')).toHaveLength(7);
  });

  it('ignores paths that are not database files, and files without networks', async () => {
    fake.handle('list_networks', () => []);
    mount();
    act(() => {
      dispatchWindowEvent('file-selected', { filePath: '/m/readme.txt' });
      dispatchWindowEvent('file-selected', { filePath: '/m/empty.db' });
    });
    await waitFor(() => expect(fake.calls('list_networks')).toHaveLength(1));
    expect(manager.loadedNetworks.size).toBe(0);
  });

  it('two loads of one network at once issue the commands once', async () => {
    mount();
    await act(async () => {
      await Promise.all([manager.loadNetwork('/m/grid.db', network(2, 'N')), manager.loadNetwork('/m/grid.db', network(2, 'N'))]);
    });
    expect(fake.calls('list_scenarios')).toHaveLength(1);
  });

  it('reopening resets the scenario to the master; switching scenario only when it differs', async () => {
    mount();
    await act(() => manager.loadNetwork('/m/grid.db', network(2, 'N')));
    act(() => manager.setCurrentScenario('/m/grid.db:2', 11));
    expect(manager.getCurrentScenario('/m/grid.db:2')?.name).toBe('High demand');
    expect(manager.isInMasterScenario('/m/grid.db:2')).toBe(false);
    await act(() => manager.loadNetwork('/m/grid.db', network(2, 'N')));
    expect(manager.getCurrentScenario('/m/grid.db:2')?.name).toBe('Main');
    expect(manager.getCurrentScenario('/nope:1')).toBeNull();
    expect(manager.isInMasterScenario('/nope:1')).toBe(false);
  });

  it('a failing map load sets the network error and the global error, and the network does not become current', async () => {
    mount();
    // A list of components that throws while the map data is built.
    fake.handle('list_components', () => [null as never]);
    await act(() => manager.loadNetwork('/m/grid.db', network(2, 'N')));
    expect(manager.loadedNetworks.get('/m/grid.db:2')?.error).toMatch(/^Failed to load network data: /);
    expect(manager.globalError).toMatch(/^Failed to load network: Failed to load network data: /);
    expect(fake.calls('list_scenarios')).toHaveLength(0);
  });

  it('closing sends "network-closed" once per network, also when a listener asks again', async () => {
    mount();
    await act(async () => {
      await manager.loadNetwork('/m/grid.db', network(2, 'A'));
      await manager.loadNetwork('/m/grid.db', network(1, 'B'));
    });
    await waitFor(() => expect(manager.currentNetworkKey).toBe('/m/grid.db:1'));
    const closed: string[] = [];
    const stop = eventBus.on('network-closed', (e) => {
      closed.push(e.payload.dbPath);
      manager.removeNetwork('/m/grid.db:2');
      manager.removeNetwork('/m/grid.db:1');
    });
    act(() => manager.removeNetwork('/m/grid.db:1'));
    stop();
    expect(closed).toEqual(['/m/grid.db', '/m/grid.db']);
    expect(manager.loadedNetworks.size).toBe(0);
    expect(manager.currentNetworkKey).toBeNull();
  });

  it('scenario operations: create, rename, delete; the master cannot be deleted', async () => {
    fake.handle('create_scenario', () => 12);
    fake.handle('update_scenario', () => null);
    fake.handle('delete_scenario', ({ scenarioId }) => {
      if (scenarioId === 10) throw 'Cannot delete master scenario';
      return null;
    });
    mount();
    await act(() => manager.loadNetwork('/m/grid.db', network(2, 'N')));
    const key = '/m/grid.db:2';
    await act(async () => {
      expect(await manager.createScenario(key, 'Low', '')).toBe(12);
    });
    expect(manager.loadedNetworks.get(key)?.scenarios.map((s) => [s.name, s.description])).toEqual([
      ['Main', null],
      ['High demand', null],
      ['Low', null],
    ]);
    await act(() => manager.updateScenario(key, 12, '', 'a note'));
    expect(manager.loadedNetworks.get(key)?.scenarios[2]).toMatchObject({ name: 'Low', description: 'a note' });
    await expect(manager.deleteScenario(key, 10)).rejects.toBe('Cannot delete master scenario');
    act(() => manager.setCurrentScenario(key, 12));
    await act(() => manager.deleteScenario(key, 12));
    expect(manager.getCurrentScenario(key)?.name).toBe('Main');
    await expect(manager.createScenario('no-colon', 'x', '')).rejects.toBe('Invalid network key format: no-colon');
  });

  it('answers "request-sync-open-networks" with one "network-opened" per open network', async () => {
    mount();
    await act(() => manager.loadNetwork('/m/grid.db', network(2, 'N')));
    const opened: string[] = [];
    const stop = eventBus.on('network-opened', (e) => opened.push(e.payload.dbPath));
    act(() => dispatchWindowEvent('request-sync-open-networks'));
    stop();
    expect(opened).toEqual(['/m/grid.db']);
  });
});
