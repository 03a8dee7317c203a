// Test support: a page's providers around a view, with one network of a
// fake bridge open and current (and, when asked, a scenario other than the
// master current).
import { QueryClientProvider } from '@tanstack/react-query';
import { act, render, waitFor } from '@testing-library/react';
import { useEffect, useState, type ReactNode } from 'react';
import { expect } from 'vitest';
import type { NetworkInfo, Scenario } from '@/bridge';
import type { FakeBridge } from '@/bridge/fake';
import { TableStateProvider } from '@/components/ui';
import { NetworkProvider, ScenarioProvider, useNetworkManager, type NetworkManager } from '@/features/network-manager';
import { eventBus } from '@/events';
import { connectQueryInvalidation, createQueryClient } from '@/lib/query';
import { SelectionProvider, useSelection, type SelectionState } from '@/state/selection';

export const DB = '/models/grid.db';
export const NETWORK_ID = 1;
export const KEY = `${DB}:${NETWORK_ID}`;

export const networkInfo: NetworkInfo = {
  id: NETWORK_ID,
  name: 'Grid',
  description: null,
  created_at: '2026-01-01 00:00:00',
  updated_at: '2026-01-01 00:00:00',
  time_resolution: 'PT1H',
  start_time: '2026-01-01 00:00:00',
  end_time: '2026-01-01 23:00:00',
  unmet_load_active: false,
};

export const scenarios: Scenario[] = [
  { id: 10, network_id: NETWORK_ID, name: 'Main', description: null, is_master: true, created_at: '2026-01-01 00:00:00' },
  { id: 11, network_id: NETWORK_ID, name: 'High demand', description: null, is_master: false, created_at: '2026-01-01 00:00:01' },
];

export interface Mounted {
  manager: () => NetworkManager;
  selection: () => SelectionState;
}

/** Renders `ui` inside the providers once the network is open and current (scenario: its id, or the master). */
export async function renderWithNetwork(fake: FakeBridge, ui: ReactNode, options: { scenarioId?: number } = {}): Promise<Mounted> {
  fake.handle('list_scenarios', () => scenarios);
  fake.handle('list_networks', () => [networkInfo]);
  let manager: NetworkManager | null = null;
  let selection: SelectionState | null = null;
  function Probe() {
    manager = useNetworkManager();
    selection = useSelection();
    return null;
  }
  function Selection({ children }: { children: ReactNode }) {
    const { currentNetworkKey } = useNetworkManager();
    return <SelectionProvider networkKey={currentNetworkKey}>{children}</SelectionProvider>;
  }
  const target = options.scenarioId ?? 10;
  // The view mounts once the network and the wanted scenario are current,
  // and stays through a later switch of scenario.
  function Gate({ children }: { children: ReactNode }) {
    const { currentNetwork } = useNetworkManager();
    const [shown, setShown] = useState(false);
    const ready = currentNetwork?.currentScenarioId === target;
    useEffect(() => {
      if (ready) setShown(true);
    }, [ready]);
    return ready || shown ? <>{children}</> : null;
  }
  // The page's query client, invalidated by the page's events as the app's is.
  function Queries({ children }: { children: ReactNode }) {
    const [client] = useState(createQueryClient);
    useEffect(() => connectQueryInvalidation(client, eventBus), [client]);
    return <QueryClientProvider client={client}>{children}</QueryClientProvider>;
  }
  render(
    <Queries>
      <TableStateProvider>
        <NetworkProvider>
          <ScenarioProvider>
            <Selection>
              <Probe />
              <Gate>{ui}</Gate>
            </Selection>
          </ScenarioProvider>
        </NetworkProvider>
      </TableStateProvider>
    </Queries>,
  );
  await act(async () => {
    await manager!.loadNetwork(DB, networkInfo);
  });
  await waitFor(() => expect(manager!.currentNetworkKey).toBe(KEY));
  await waitFor(() => expect(manager!.currentNetwork?.scenarios.length).toBe(2));
  act(() => manager!.setCurrentScenario(KEY, target));
  await waitFor(() => expect(manager!.currentNetwork?.currentScenarioId).toBe(target));
  return { manager: () => manager!, selection: () => selection! };
}
