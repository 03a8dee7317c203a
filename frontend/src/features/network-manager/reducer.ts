// The network manager's state changes: the state changes only
// through these actions. Actions for a key that has no entry change nothing,
// so a load that ends after its network was closed leaves no trace.
import type { NetworkInfo, Scenario } from '@/bridge';
import { baseName } from '@/lib/utils';
import type { LoadedNetwork, NetworkManagerState, NetworkMapData } from './types';

export type NetworkAction =
  | { type: 'START_LOADING_NETWORK'; key: string; networkInfo: NetworkInfo; dbPath: string; dbName: string }
  | { type: 'NETWORK_LOADED'; key: string; mapData: NetworkMapData }
  | { type: 'NETWORK_LOAD_ERROR'; key: string; error: string }
  | { type: 'SET_CURRENT_NETWORK'; key: string }
  | { type: 'START_TRANSITION' }
  | { type: 'END_TRANSITION' }
  | { type: 'REMOVE_NETWORK'; key: string }
  | { type: 'CLEAR_ALL_NETWORKS' }
  | { type: 'REFRESH_NETWORK'; key: string }
  | { type: 'UPDATE_NETWORK_METADATA'; key: string; networkInfo: NetworkInfo }
  | { type: 'SET_GLOBAL_ERROR'; error: string | null }
  | { type: 'SCENARIOS_LOADED'; key: string; scenarios: Scenario[] }
  | { type: 'SET_CURRENT_SCENARIO'; key: string; scenarioId: number | null }
  | { type: 'SCENARIO_CREATED'; key: string; scenario: Scenario }
  | { type: 'SCENARIO_UPDATED'; key: string; scenario: Scenario }
  | { type: 'SCENARIO_DELETED'; key: string; scenarioId: number };

export const initialNetworkState: NetworkManagerState = {
  loadedNetworks: new Map(),
  currentNetworkKey: null,
  isTransitioning: false,
  globalError: null,
};

/** The file's name without its first ".db"; "Unknown" when nothing is left. */
export function databaseName(dbPath: string): string {
  return baseName(dbPath).replace('.db', '') || 'Unknown';
}

const masterId = (scenarios: Scenario[]) => scenarios.find((s) => s.is_master)?.id ?? null;

function updateEntry(
  state: NetworkManagerState,
  key: string,
  change: (entry: LoadedNetwork) => Partial<LoadedNetwork>,
  extra: Partial<NetworkManagerState> = {},
): NetworkManagerState {
  const entry = state.loadedNetworks.get(key);
  if (!entry) return state;
  const loadedNetworks = new Map(state.loadedNetworks);
  loadedNetworks.set(key, { ...entry, ...change(entry) });
  return { ...state, ...extra, loadedNetworks };
}

export function networkReducer(state: NetworkManagerState, action: NetworkAction): NetworkManagerState {
  switch (action.type) {
    case 'START_LOADING_NETWORK': {
      const loadedNetworks = new Map(state.loadedNetworks);
      loadedNetworks.set(action.key, {
        key: action.key,
        networkInfo: action.networkInfo,
        dbPath: action.dbPath,
        dbName: action.dbName,
        mapData: null,
        isLoading: true,
        error: null,
        scenarios: [],
        currentScenarioId: null,
      });
      return { ...state, loadedNetworks, globalError: null };
    }
    case 'NETWORK_LOADED':
      return updateEntry(state, action.key, () => ({ mapData: action.mapData, isLoading: false, error: null }), {
        isTransitioning: false,
      });
    case 'NETWORK_LOAD_ERROR':
      return updateEntry(state, action.key, () => ({ isLoading: false, error: action.error }), {
        isTransitioning: false,
      });
    case 'SET_CURRENT_NETWORK':
      return { ...state, currentNetworkKey: action.key };
    case 'START_TRANSITION':
      return { ...state, isTransitioning: true };
    case 'END_TRANSITION':
      return { ...state, isTransitioning: false };
    case 'REMOVE_NETWORK': {
      if (!state.loadedNetworks.has(action.key)) return state;
      const loadedNetworks = new Map(state.loadedNetworks);
      loadedNetworks.delete(action.key);
      return {
        ...state,
        loadedNetworks,
        currentNetworkKey: state.currentNetworkKey === action.key ? null : state.currentNetworkKey,
      };
    }
    case 'CLEAR_ALL_NETWORKS':
      return { ...state, loadedNetworks: new Map(), currentNetworkKey: null, isTransitioning: false };
    case 'REFRESH_NETWORK':
      return updateEntry(state, action.key, () => ({ isLoading: true, error: null }));
    case 'UPDATE_NETWORK_METADATA':
      return updateEntry(state, action.key, () => ({ networkInfo: action.networkInfo }));
    case 'SET_GLOBAL_ERROR':
      return { ...state, globalError: action.error };
    case 'SCENARIOS_LOADED':
      return updateEntry(state, action.key, (entry) => {
        const kept =
          entry.currentScenarioId !== null && action.scenarios.some((s) => s.id === entry.currentScenarioId)
            ? entry.currentScenarioId
            : masterId(action.scenarios);
        return { scenarios: action.scenarios, currentScenarioId: kept };
      });
    case 'SET_CURRENT_SCENARIO':
      return updateEntry(state, action.key, () => ({ currentScenarioId: action.scenarioId }));
    case 'SCENARIO_CREATED':
      return updateEntry(state, action.key, (entry) => ({ scenarios: [...entry.scenarios, action.scenario] }));
    case 'SCENARIO_UPDATED':
      return updateEntry(state, action.key, (entry) => ({
        scenarios: entry.scenarios.map((s) => (s.id === action.scenario.id ? action.scenario : s)),
      }));
    case 'SCENARIO_DELETED':
      return updateEntry(state, action.key, (entry) => {
        const scenarios = entry.scenarios.filter((s) => s.id !== action.scenarioId);
        const currentScenarioId =
          entry.currentScenarioId === action.scenarioId ? masterId(scenarios) : entry.currentScenarioId;
        return { scenarios, currentScenarioId };
      });
  }
}
