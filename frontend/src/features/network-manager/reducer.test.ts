import { describe, expect, it } from 'vitest';
import type { NetworkInfo, Scenario } from '@/bridge';
import { databaseName, initialNetworkState, networkReducer, type NetworkAction } from './reducer';
import type { LoadedNetwork, NetworkManagerState } from './types';

const info: NetworkInfo = {
  id: 1,
  name: 'Grid',
  description: null,
  created_at: '2026-01-01 00:00:00',
  updated_at: '2026-01-01 00:00:00',
  time_resolution: 'PT1H',
  start_time: '2026-01-01 00:00:00',
  end_time: '2026-01-02 00:00:00',
  unmet_load_active: true,
};
const scenario = (id: number, is_master = false, name = `S${id}`): Scenario => ({
  id,
  network_id: 1,
  name,
  description: null,
  is_master,
  created_at: '2026-01-01 00:00:00',
});
const mapData = { network_id: 1, network_name: 'Grid', nodes: [], edges: [] };
const KEY = '/m/grid.db:1';
const OTHER = '/m/grid.db:2';

const entry = (change: Partial<LoadedNetwork> = {}): LoadedNetwork => ({
  key: KEY,
  networkInfo: info,
  dbPath: '/m/grid.db',
  dbName: 'grid',
  mapData: null,
  isLoading: true,
  error: null,
  scenarios: [],
  currentScenarioId: null,
  ...change,
});
const state = (entries: LoadedNetwork[], change: Partial<NetworkManagerState> = {}): NetworkManagerState => ({
  ...initialNetworkState,
  loadedNetworks: new Map(entries.map((e) => [e.key, e])),
  ...change,
});

interface Case {
  name: string;
  before: NetworkManagerState;
  action: NetworkAction;
  after: NetworkManagerState;
}

const cases: Case[] = [
  {
    name: 'START_LOADING_NETWORK puts a fresh entry and clears the global error',
    before: state([], { globalError: 'old' }),
    action: { type: 'START_LOADING_NETWORK', key: KEY, networkInfo: info, dbPath: '/m/grid.db', dbName: 'grid' },
    after: state([entry()]),
  },
  {
    name: 'START_LOADING_NETWORK replaces an entry: its scenario choice is gone',
    before: state([entry({ mapData, isLoading: false, scenarios: [scenario(1, true), scenario(2)], currentScenarioId: 2 })]),
    action: { type: 'START_LOADING_NETWORK', key: KEY, networkInfo: info, dbPath: '/m/grid.db', dbName: 'grid' },
    after: state([entry()]),
  },
  {
    name: 'NETWORK_LOADED sets the map data and ends the transition',
    before: state([entry()], { isTransitioning: true }),
    action: { type: 'NETWORK_LOADED', key: KEY, mapData },
    after: state([entry({ mapData, isLoading: false })]),
  },
  {
    name: 'NETWORK_LOADED for a closed network changes nothing',
    before: state([entry()], { isTransitioning: true }),
    action: { type: 'NETWORK_LOADED', key: OTHER, mapData },
    after: state([entry()], { isTransitioning: true }),
  },
  {
    name: 'NETWORK_LOAD_ERROR keeps the error on the entry',
    before: state([entry()], { isTransitioning: true }),
    action: { type: 'NETWORK_LOAD_ERROR', key: KEY, error: 'no such table' },
    after: state([entry({ isLoading: false, error: 'no such table' })]),
  },
  {
    name: 'SET_CURRENT_NETWORK takes the key even without an entry',
    before: state([entry()]),
    action: { type: 'SET_CURRENT_NETWORK', key: OTHER },
    after: state([entry()], { currentNetworkKey: OTHER }),
  },
  { name: 'START_TRANSITION', before: state([]), action: { type: 'START_TRANSITION' }, after: state([], { isTransitioning: true }) },
  { name: 'END_TRANSITION', before: state([], { isTransitioning: true }), action: { type: 'END_TRANSITION' }, after: state([]) },
  {
    name: 'REMOVE_NETWORK of the current network leaves none current',
    before: state([entry()], { currentNetworkKey: KEY }),
    action: { type: 'REMOVE_NETWORK', key: KEY },
    after: state([]),
  },
  {
    name: 'REMOVE_NETWORK of another network keeps the current one',
    before: state([entry(), entry({ key: OTHER })], { currentNetworkKey: KEY }),
    action: { type: 'REMOVE_NETWORK', key: OTHER },
    after: state([entry()], { currentNetworkKey: KEY }),
  },
  {
    name: 'CLEAR_ALL_NETWORKS',
    before: state([entry(), entry({ key: OTHER })], { currentNetworkKey: KEY, isTransitioning: true, globalError: 'kept' }),
    action: { type: 'CLEAR_ALL_NETWORKS' },
    after: state([], { globalError: 'kept' }),
  },
  {
    name: 'REFRESH_NETWORK takes the entry back to loading',
    before: state([entry({ mapData, isLoading: false, error: 'old' })]),
    action: { type: 'REFRESH_NETWORK', key: KEY },
    after: state([entry({ mapData, isLoading: true, error: null })]),
  },
  {
    name: 'UPDATE_NETWORK_METADATA replaces the network info',
    before: state([entry()]),
    action: { type: 'UPDATE_NETWORK_METADATA', key: KEY, networkInfo: { ...info, name: 'Renamed' } },
    after: state([entry({ networkInfo: { ...info, name: 'Renamed' } })]),
  },
  {
    name: 'SET_GLOBAL_ERROR',
    before: state([]),
    action: { type: 'SET_GLOBAL_ERROR', error: 'Failed to load scenarios: x' },
    after: state([], { globalError: 'Failed to load scenarios: x' }),
  },
  {
    name: 'SCENARIOS_LOADED makes the master scenario current when none was',
    before: state([entry()]),
    action: { type: 'SCENARIOS_LOADED', key: KEY, scenarios: [scenario(1, true), scenario(2)] },
    after: state([entry({ scenarios: [scenario(1, true), scenario(2)], currentScenarioId: 1 })]),
  },
  {
    name: 'SCENARIOS_LOADED keeps the current scenario when it is still listed',
    before: state([entry({ scenarios: [scenario(1, true), scenario(2)], currentScenarioId: 2 })]),
    action: { type: 'SCENARIOS_LOADED', key: KEY, scenarios: [scenario(1, true), scenario(2, false, 'High')] },
    after: state([entry({ scenarios: [scenario(1, true), scenario(2, false, 'High')], currentScenarioId: 2 })]),
  },
  {
    name: 'SCENARIOS_LOADED falls back to the master when the current one is gone',
    before: state([entry({ scenarios: [scenario(1, true), scenario(2)], currentScenarioId: 2 })]),
    action: { type: 'SCENARIOS_LOADED', key: KEY, scenarios: [scenario(1, true)] },
    after: state([entry({ scenarios: [scenario(1, true)], currentScenarioId: 1 })]),
  },
  {
    name: 'SCENARIOS_LOADED without a master leaves no current scenario',
    before: state([entry({ currentScenarioId: 9 })]),
    action: { type: 'SCENARIOS_LOADED', key: KEY, scenarios: [scenario(2)] },
    after: state([entry({ scenarios: [scenario(2)], currentScenarioId: null })]),
  },
  {
    name: 'SET_CURRENT_SCENARIO',
    before: state([entry({ scenarios: [scenario(1, true), scenario(2)], currentScenarioId: 1 })]),
    action: { type: 'SET_CURRENT_SCENARIO', key: KEY, scenarioId: 2 },
    after: state([entry({ scenarios: [scenario(1, true), scenario(2)], currentScenarioId: 2 })]),
  },
  {
    name: 'SCENARIO_CREATED appends',
    before: state([entry({ scenarios: [scenario(1, true)], currentScenarioId: 1 })]),
    action: { type: 'SCENARIO_CREATED', key: KEY, scenario: scenario(3) },
    after: state([entry({ scenarios: [scenario(1, true), scenario(3)], currentScenarioId: 1 })]),
  },
  {
    name: 'SCENARIO_UPDATED replaces the scenario with the same id',
    before: state([entry({ scenarios: [scenario(1, true), scenario(2)], currentScenarioId: 1 })]),
    action: { type: 'SCENARIO_UPDATED', key: KEY, scenario: scenario(2, false, 'Low') },
    after: state([entry({ scenarios: [scenario(1, true), scenario(2, false, 'Low')], currentScenarioId: 1 })]),
  },
  {
    name: 'SCENARIO_DELETED of the current scenario falls back to the master',
    before: state([entry({ scenarios: [scenario(1, true), scenario(2)], currentScenarioId: 2 })]),
    action: { type: 'SCENARIO_DELETED', key: KEY, scenarioId: 2 },
    after: state([entry({ scenarios: [scenario(1, true)], currentScenarioId: 1 })]),
  },
  {
    name: 'SCENARIO_DELETED of another scenario keeps the current one',
    before: state([entry({ scenarios: [scenario(1, true), scenario(2), scenario(3)], currentScenarioId: 2 })]),
    action: { type: 'SCENARIO_DELETED', key: KEY, scenarioId: 3 },
    after: state([entry({ scenarios: [scenario(1, true), scenario(2)], currentScenarioId: 2 })]),
  },
  {
    name: 'scenario actions for a closed network change nothing',
    before: state([entry()]),
    action: { type: 'SCENARIO_CREATED', key: OTHER, scenario: scenario(3) },
    after: state([entry()]),
  },
];

describe('networkReducer', () => {
  it.each(cases)('$name', ({ before, action, after }) => {
    expect(networkReducer(before, action)).toEqual(after);
  });
});

describe('databaseName', () => {
  it.each([
    ['/home/u/models/grid.db', 'grid'],
    ['C:\\models\\grid.db', 'grid'],
    ['/m/grid.db.backup.db', 'grid.backup.db'],
    ['/m/.db', 'Unknown'],
    ['plain', 'plain'],
  ])('%s → %s', (path, name) => expect(databaseName(path)).toBe(name));
});
