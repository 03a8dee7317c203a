import { Placeholder } from '@/components/Placeholder';

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export interface MapPanelProps {
  nodeCount: number;
  edgeCount: number;
}

export function MapPanel({ nodeCount, edgeCount }: MapPanelProps) {
  return (
    <Placeholder title="Map" testId="map-placeholder">
      The current network on a map: buses, generators, loads, storage and stores as symbols, lines and links between
      their buses, GeoJSON layers, symbology and a legend; click a component to open it in the asset viewer.
      {nodeCount + edgeCount > 0 &&
        ` This network has ${plural(nodeCount, 'placed component')} and ${plural(edgeCount, 'connection')} to draw.`}
    </Placeholder>
  );
}
