import { Placeholder } from '@/components/Placeholder';

export interface MapPanelProps {
  nodeCount: number;
  edgeCount: number;
}

export function MapPanel({ nodeCount, edgeCount }: MapPanelProps) {
  return (
    <Placeholder title="Map" part="7.114" testId="map-placeholder">
      The current network on a map: buses, generators, loads, storage and stores as symbols, lines and links between
      their buses, GeoJSON layers, symbology and a legend; click a component to open it in the asset viewer.
      {nodeCount + edgeCount > 0 && ` This network has ${nodeCount} placed components and ${edgeCount} connections to draw.`}
    </Placeholder>
  );
}
