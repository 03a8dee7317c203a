// The scenario of the current network, as one concern of its own: which
// scenarios it has, which one is current, and the switch between them. The
// state itself lives in the network manager (each open network keeps its
// current scenario). The views follow the current scenario through their
// query keys; a switch made here also sends the window event
// "scenario-changed", which nothing in the page hears (events/table.ts).
import { createContext, useCallback, useContext, useMemo, type ReactNode } from 'react';
import type { Scenario } from '@/bridge';
import { dispatchWindowEvent } from '@/events';
import { useNetworkManager } from './NetworkProvider';

export interface CurrentScenario {
  /** The current network's key, or null without a current network. */
  networkKey: string | null;
  scenarios: Scenario[];
  current: Scenario | null;
  isMaster: boolean;
  /** Makes a scenario of the current network current. */
  select(scenarioId: number): void;
  /** Steps to the next (+1) or previous (-1) scenario, wrapping around. */
  step(direction: 1 | -1): void;
}

const ScenarioContext = createContext<CurrentScenario | null>(null);

export function ScenarioProvider({ children }: { children: ReactNode }) {
  const { currentNetwork, setCurrentScenario } = useNetworkManager();
  const key = currentNetwork?.key ?? null;
  const scenarios = useMemo(() => currentNetwork?.scenarios ?? [], [currentNetwork]);
  const currentId = currentNetwork?.currentScenarioId ?? null;

  const select = useCallback(
    (scenarioId: number) => {
      if (key === null || scenarioId === currentId) return;
      setCurrentScenario(key, scenarioId);
      dispatchWindowEvent('scenario-changed', { networkKey: key, scenarioId, timestamp: Date.now() });
    },
    [key, currentId, setCurrentScenario],
  );

  const step = useCallback(
    (direction: 1 | -1) => {
      if (scenarios.length < 2) return;
      const at = scenarios.findIndex((s) => s.id === currentId);
      const next = scenarios[(at + direction + scenarios.length) % scenarios.length];
      select(next.id);
    },
    [scenarios, currentId, select],
  );

  const value = useMemo<CurrentScenario>(() => {
    const current = scenarios.find((s) => s.id === currentId) ?? null;
    return { networkKey: key, scenarios, current, isMaster: current?.is_master === true, select, step };
  }, [key, scenarios, currentId, select, step]);

  return <ScenarioContext.Provider value={value}>{children}</ScenarioContext.Provider>;
}

export function useCurrentScenario(): CurrentScenario {
  const value = useContext(ScenarioContext);
  if (!value) throw new Error('useCurrentScenario must be used within a ScenarioProvider');
  return value;
}
