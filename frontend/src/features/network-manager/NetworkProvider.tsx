// The network manager: the page's store of open networks, the
// current network and each network's current scenario. Reads go through the
// query client, so that panels reading the same data share its cache; the
// current network's map data are the cache's own (whatever invalidates the
// network's entry reads them again), never a copy kept beside it.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useReducer,
  useRef,
  type ReactNode,
} from 'react';
import { command, errorMessage, type NetworkInfo, type Scenario } from '@/bridge';
import { eventBus, networkKey, onWindowEvent, parseNetworkKey } from '@/events';
import { queryKeys } from '@/lib/query';
import { mapDataQuery } from './networkQueries';
import { databaseName, initialNetworkState, networkReducer } from './reducer';
import type { LoadedNetwork, NetworkManagerState } from './types';

/** How long a switch waits before the new network becomes current; the last switch within it wins. */
export const SWITCH_DELAY_MS = 50;

export interface NetworkManager extends NetworkManagerState {
  currentNetwork: LoadedNetwork | null;
  loadNetwork(dbPath: string, networkInfo: NetworkInfo): Promise<void>;
  setCurrentNetwork(key: string): void;
  removeNetwork(key: string): void;
  clearAllNetworks(): void;
  refreshNetwork(key: string): Promise<void>;
  refreshCurrentNetwork(): Promise<void>;
  refreshNetworkMetadata(key: string): Promise<void>;
  loadScenarios(key: string): Promise<void>;
  createScenario(key: string, name: string, description: string): Promise<number>;
  updateScenario(key: string, scenarioId: number, name: string, description?: string | null): Promise<void>;
  deleteScenario(key: string, scenarioId: number): Promise<void>;
  setCurrentScenario(key: string, scenarioId: number | null): void;
  getCurrentScenario(key: string): Scenario | null;
  getMasterScenario(key: string): Scenario | null;
  isInMasterScenario(key: string): boolean;
}

const NetworkContext = createContext<NetworkManager | null>(null);

function requireKey(key: string): { dbPath: string; networkId: number } {
  const parts = parseNetworkKey(key);
  if (!parts) throw `Invalid network key format: ${key}`;
  return parts;
}

export function NetworkProvider({ children }: { children: ReactNode }) {
  const queryClient = useQueryClient();
  const [state, dispatch] = useReducer(networkReducer, initialNetworkState);
  const latest = useRef(state);
  latest.current = state;
  const loading = useRef(new Set<string>());
  const removed = useRef(new Set<string>());
  const switchTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (switchTimer.current) clearTimeout(switchTimer.current);
    },
    [],
  );

  const switchTo = useCallback((key: string) => {
    if (switchTimer.current) clearTimeout(switchTimer.current);
    dispatch({ type: 'START_TRANSITION' });
    switchTimer.current = setTimeout(() => {
      switchTimer.current = null;
      dispatch({ type: 'SET_CURRENT_NETWORK', key });
      dispatch({ type: 'END_TRANSITION' });
    }, SWITCH_DELAY_MS);
  }, []);

  // A load or a refresh reads the network from scratch: its whole entry is
  // marked stale (the open views read their parts again), and its map data
  // are read anew.
  const fetchMapData = useCallback(
    (dbPath: string, networkId: number, name: string) => {
      // Not awaited: the map data read below joins the read this starts.
      void queryClient.invalidateQueries({ queryKey: queryKeys.network(dbPath, networkId) });
      return queryClient.fetchQuery({ ...mapDataQuery(queryClient, dbPath, networkId, name), staleTime: 0 });
    },
    [queryClient],
  );

  // The current network's map data, once loaded, are those in the cache.
  const current = state.currentNetworkKey ? state.loadedNetworks.get(state.currentNetworkKey) : undefined;
  const followed = current?.mapData ? current : undefined;
  const cachedMapData = useQuery({
    ...mapDataQuery(queryClient, followed?.dbPath ?? '', followed?.networkInfo.id ?? 0, followed?.networkInfo.name ?? ''),
    enabled: followed !== undefined,
    staleTime: Infinity,
  }).data;
  const currentNetwork = useMemo(() => {
    if (!current) return null;
    if (!followed || !cachedMapData || cachedMapData.network_id !== followed.networkInfo.id) return current;
    return { ...current, mapData: cachedMapData };
  }, [current, followed, cachedMapData]);

  const loadScenarios = useCallback(
    async (key: string) => {
      const parts = parseNetworkKey(key);
      if (!parts) {
        console.error('❌ [NetworkContext] Invalid network key format', key);
        return;
      }
      try {
        const scenarios = await queryClient.fetchQuery({
          queryKey: queryKeys.scenarios(parts.dbPath, parts.networkId),
          queryFn: () => command('list_scenarios', { dbPath: parts.dbPath, networkId: parts.networkId }),
          staleTime: 0,
        });
        if (scenarios.length === 0) console.warn('⚠️ [NetworkContext] No scenarios for', key);
        dispatch({ type: 'SCENARIOS_LOADED', key, scenarios });
      } catch (error) {
        dispatch({ type: 'SET_GLOBAL_ERROR', error: `Failed to load scenarios: ${errorMessage(error)}` });
      }
    },
    [queryClient],
  );

  const loadNetwork = useCallback(
    async (dbPath: string, networkInfo: NetworkInfo) => {
      const key = networkKey(dbPath, networkInfo.id);
      if (loading.current.has(key)) return;
      loading.current.add(key);
      removed.current.delete(key);
      dispatch({ type: 'START_LOADING_NETWORK', key, networkInfo, dbPath, dbName: databaseName(dbPath) });
      try {
        const mapData = await fetchMapData(dbPath, networkInfo.id, networkInfo.name);
        dispatch({ type: 'NETWORK_LOADED', key, mapData });
        await loadScenarios(key);
        switchTo(key);
      } catch (error) {
        const text = errorMessage(error);
        dispatch({ type: 'NETWORK_LOAD_ERROR', key, error: text });
        dispatch({ type: 'SET_GLOBAL_ERROR', error: `Failed to load network: ${text}` });
      } finally {
        loading.current.delete(key);
      }
    },
    [fetchMapData, loadScenarios, switchTo],
  );

  const removeNetwork = useCallback((key: string) => {
    const entry = latest.current.loadedNetworks.get(key);
    if (!entry || removed.current.has(key)) return;
    removed.current.add(key);
    loading.current.delete(key);
    dispatch({ type: 'REMOVE_NETWORK', key });
    eventBus.emit('network-closed', { dbPath: entry.dbPath });
  }, []);

  const clearAllNetworks = useCallback(() => {
    for (const entry of latest.current.loadedNetworks.values()) {
      removed.current.add(entry.key);
      eventBus.emit('network-closed', { dbPath: entry.dbPath });
    }
    loading.current.clear();
    dispatch({ type: 'CLEAR_ALL_NETWORKS' });
  }, []);

  const refreshNetwork = useCallback(
    async (key: string) => {
      const entry = latest.current.loadedNetworks.get(key);
      if (!entry) {
        console.warn('⚠️ [NetworkContext] Cannot refresh a network that is not open:', key);
        return;
      }
      dispatch({ type: 'REFRESH_NETWORK', key });
      try {
        const mapData = await fetchMapData(entry.dbPath, entry.networkInfo.id, entry.networkInfo.name);
        dispatch({ type: 'NETWORK_LOADED', key, mapData });
        await loadScenarios(key);
      } catch (error) {
        dispatch({ type: 'NETWORK_LOAD_ERROR', key, error: errorMessage(error) });
      }
    },
    [fetchMapData, loadScenarios],
  );

  const refreshNetworkMetadata = useCallback(async (key: string) => {
    const entry = latest.current.loadedNetworks.get(key);
    if (!entry) {
      console.warn('⚠️ [NetworkContext] Unknown network key:', key);
      return;
    }
    try {
      const networkInfo = await command('get_network_info', {
        request: { db_path: entry.dbPath, network_id: entry.networkInfo.id },
      });
      dispatch({ type: 'UPDATE_NETWORK_METADATA', key, networkInfo });
    } catch (error) {
      console.error('❌ [NetworkContext] Failed to refresh network metadata:', error);
    }
  }, []);

  const invalidateScenarios = useCallback(
    (dbPath: string, networkId: number) => void queryClient.invalidateQueries({ queryKey: queryKeys.scenarios(dbPath, networkId) }),
    [queryClient],
  );

  const createScenario = useCallback(
    async (key: string, name: string, description: string) => {
      const { dbPath, networkId } = requireKey(key);
      try {
        const id = await command('create_scenario', { dbPath, networkId, name, description, isMaster: false });
        dispatch({
          type: 'SCENARIO_CREATED',
          key,
          scenario: {
            id,
            network_id: networkId,
            name,
            description: description || null,
            is_master: false,
            created_at: new Date().toISOString(),
          },
        });
        invalidateScenarios(dbPath, networkId);
        return id;
      } catch (error) {
        console.error('❌ [NetworkContext] Failed to create scenario:', error);
        throw error;
      }
    },
    [invalidateScenarios],
  );

  const updateScenario = useCallback(
    async (key: string, scenarioId: number, name: string, description?: string | null) => {
      const { dbPath, networkId } = requireKey(key);
      try {
        await command('update_scenario', { dbPath, scenarioId, name, description: description ?? null });
      } catch (error) {
        console.error('❌ [NetworkContext] Failed to update scenario:', error);
        throw error;
      }
      const old = latest.current.loadedNetworks.get(key)?.scenarios.find((s) => s.id === scenarioId);
      if (old) {
        dispatch({
          type: 'SCENARIO_UPDATED',
          key,
          scenario: { ...old, name: name || old.name, description: description ?? old.description },
        });
      }
      invalidateScenarios(dbPath, networkId);
    },
    [invalidateScenarios],
  );

  const deleteScenario = useCallback(
    async (key: string, scenarioId: number) => {
      const { dbPath, networkId } = requireKey(key);
      try {
        await command('delete_scenario', { dbPath, scenarioId });
      } catch (error) {
        console.error('❌ [NetworkContext] Failed to delete scenario:', error);
        throw error;
      }
      dispatch({ type: 'SCENARIO_DELETED', key, scenarioId });
      invalidateScenarios(dbPath, networkId);
    },
    [invalidateScenarios],
  );

  const setCurrentScenario = useCallback((key: string, scenarioId: number | null) => {
    const entry = latest.current.loadedNetworks.get(key);
    if (entry && entry.currentScenarioId === scenarioId) return;
    dispatch({ type: 'SET_CURRENT_SCENARIO', key, scenarioId });
  }, []);

  const getCurrentScenario = useCallback(
    (key: string) => {
      const entry = state.loadedNetworks.get(key);
      if (!entry || entry.currentScenarioId === null) return null;
      return entry.scenarios.find((s) => s.id === entry.currentScenarioId) ?? null;
    },
    [state.loadedNetworks],
  );
  const getMasterScenario = useCallback(
    (key: string) => state.loadedNetworks.get(key)?.scenarios.find((s) => s.is_master) ?? null,
    [state.loadedNetworks],
  );
  const isInMasterScenario = useCallback((key: string) => getCurrentScenario(key)?.is_master === true, [getCurrentScenario]);

  // Window events: a database file was chosen; someone asks which networks are open.
  useEffect(() => {
    const stopFile = onWindowEvent('file-selected', (detail) => {
      const filePath = detail?.filePath;
      if (typeof filePath !== 'string' || !filePath.endsWith('.db')) return;
      command('list_networks', { request: { db_path: filePath } })
        .then(async (networks) => {
          if (networks.length === 0) return;
          const first = networks[0];
          await loadNetwork(filePath, first);
          switchTo(networkKey(filePath, first.id));
        })
        .catch((error) => {
          // The user asked for this file (the open dialog, the file browser's
          // Load): say why it did not open, not in the console alone.
          console.error('❌ [NetworkContext] Failed to list networks of', filePath, error);
          window.alert(`Failed to open database: ${errorMessage(error)}`);
        });
    });
    const stopSync = onWindowEvent('request-sync-open-networks', () => {
      for (const entry of latest.current.loadedNetworks.values()) eventBus.emit('network-opened', { dbPath: entry.dbPath });
    });
    return () => {
      stopFile();
      stopSync();
    };
  }, [loadNetwork, switchTo]);

  const value = useMemo<NetworkManager>(
    () => ({
      ...state,
      currentNetwork,
      loadNetwork,
      setCurrentNetwork: switchTo,
      removeNetwork,
      clearAllNetworks,
      refreshNetwork,
      refreshCurrentNetwork: async () => {
        if (latest.current.currentNetworkKey) await refreshNetwork(latest.current.currentNetworkKey);
      },
      refreshNetworkMetadata,
      loadScenarios,
      createScenario,
      updateScenario,
      deleteScenario,
      setCurrentScenario,
      getCurrentScenario,
      getMasterScenario,
      isInMasterScenario,
    }),
    [
      state,
      currentNetwork,
      loadNetwork,
      switchTo,
      removeNetwork,
      clearAllNetworks,
      refreshNetwork,
      refreshNetworkMetadata,
      loadScenarios,
      createScenario,
      updateScenario,
      deleteScenario,
      setCurrentScenario,
      getCurrentScenario,
      getMasterScenario,
      isInMasterScenario,
    ],
  );

  return <NetworkContext.Provider value={value}>{children}</NetworkContext.Provider>;
}

export function useNetworkManager(): NetworkManager {
  const value = useContext(NetworkContext);
  if (!value) throw new Error('useNetworkManager must be used within a NetworkProvider');
  return value;
}
