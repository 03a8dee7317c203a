// The shapes of the network manager.
import type { EdgeType, NetworkInfo, NodeType, Scenario } from '@/bridge';

export interface MapNode {
  id: number;
  name: string;
  component_type: NodeType;
  latitude: number;
  longitude: number;
  properties: { id: string; bus_id: string; bus0_id: string; bus1_id: string };
}

export interface MapEdge {
  id: number;
  name: string;
  component_type: EdgeType;
  from_node_id: number;
  to_node_id: number;
  from_latitude: number;
  from_longitude: number;
  to_latitude: number;
  to_longitude: number;
  properties: Record<string, never>;
}

export interface NetworkMapData {
  network_id: number;
  network_name: string;
  nodes: MapNode[];
  edges: MapEdge[];
}

export interface LoadedNetwork {
  key: string;
  networkInfo: NetworkInfo;
  dbPath: string;
  dbName: string;
  mapData: NetworkMapData | null;
  isLoading: boolean;
  error: string | null;
  scenarios: Scenario[];
  currentScenarioId: number | null;
}

export interface NetworkManagerState {
  loadedNetworks: ReadonlyMap<string, LoadedNetwork>;
  currentNetworkKey: string | null;
  isTransitioning: boolean;
  globalError: string | null;
}
