// How many scenarios hold a value of each attribute a host shows. The host
// (a page of the table, the asset viewer, the component form) reads them for
// all its components in one question once its cells are drawn, and each cell
// takes its own count from here: a cell redraws only when its count changes.
// A network with a single scenario asks nothing (no count can exceed 1), and
// a cell outside any host counts 1.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { createContext, useCallback, useContext, useEffect, useMemo, useSyncExternalStore, type ReactNode } from 'react';
import { command, type AttributeScenarioCount } from '@/bridge';
import { useCurrentScenario } from '@/features/network-manager';
import { queryKeys } from '@/lib/query';

/** The counts above 1, by component and attribute, with the cells that follow them. */
class CountStore {
  private counts = new Map<string, number>();
  private readonly listeners = new Set<() => void>();

  set(list: readonly AttributeScenarioCount[]) {
    this.counts = new Map(list.map((c) => [`${c.component_id}\n${c.attribute_name}`, c.scenario_count]));
    this.listeners.forEach((listener) => listener());
  }
  get(componentId: number, attributeName: string): number {
    return this.counts.get(`${componentId}\n${attributeName}`) ?? 1;
  }
  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };
}

interface ScenarioCounts {
  store: CountStore;
  /** Reads the counts again (after a cell stored a value). */
  refresh(): void;
}

const Context = createContext<ScenarioCounts | null>(null);
const noSubscription = () => () => {};

export function ScenarioCountsProvider({
  dbPath,
  networkId,
  componentIds,
  children,
}: {
  dbPath: string;
  networkId: number;
  componentIds: readonly number[];
  children: ReactNode;
}) {
  const queryClient = useQueryClient();
  const severalScenarios = useCurrentScenario().scenarios.length > 1;
  // The key follows the ids' values, not the list's identity.
  const idsText = componentIds.join(',');
  const ids = useMemo(() => (idsText === '' ? [] : idsText.split(',').map(Number)), [idsText]);
  const key = queryKeys.networkData(dbPath, networkId, 'multi-scenario-attributes', idsText);
  const enabled = severalScenarios && ids.length > 0;
  const query = useQuery({
    queryKey: key,
    queryFn: () => command('get_multi_scenario_attributes', { dbPath, componentIds: ids }),
    enabled,
    // Read again when a change to the network is announced, not on every mount.
    staleTime: Infinity,
  });
  const store = useMemo(() => new CountStore(), []);
  useEffect(() => {
    if (query.error) console.error('Failed to check multi-scenario attributes:', query.error);
    store.set(enabled && query.data ? query.data : []);
  }, [store, enabled, query.data, query.error]);
  const refresh = useCallback(
    () => void queryClient.invalidateQueries({ queryKey: queryKeys.networkData(dbPath, networkId, 'multi-scenario-attributes') }),
    [queryClient, dbPath, networkId],
  );
  const value = useMemo(() => ({ store, refresh }), [store, refresh]);
  return <Context.Provider value={value}>{children}</Context.Provider>;
}

/** The number of scenarios holding a value of this attribute (at least 1), and the way to read it again. */
export function useScenarioCount(componentId: number, attributeName: string): { count: number; refresh(): void } {
  const counts = useContext(Context);
  const count = useSyncExternalStore(counts?.store.subscribe ?? noSubscription, () => counts?.store.get(componentId, attributeName) ?? 1);
  return { count, refresh: counts?.refresh ?? noRefresh };
}

function noRefresh() {}
