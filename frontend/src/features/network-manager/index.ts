// The network manager and the component service.
export { NetworkProvider, useNetworkManager, SWITCH_DELAY_MS, type NetworkManager } from './NetworkProvider';
export { ScenarioProvider, useCurrentScenario, type CurrentScenario } from './ScenarioProvider';
export {
  ComponentService,
  chooseSetter,
  countsByType,
  writeAttribute,
  hasCoordinates,
  type ComponentData,
  type CountedType,
  type SetterChoice,
} from './componentService';
export { databaseName } from './reducer';
export { cachedComponentLister, componentCountsQuery, mapDataQuery } from './networkQueries';
export type { LoadedNetwork, MapEdge, MapNode, NetworkManagerState, NetworkMapData } from './types';
