// The GeoJSON layers of a network with their data, as the map draws them.
// A query of the network's data: adding or deleting a layer (in the network
// tree) announces the change, and the map reads its layers again.
import { useQuery } from '@tanstack/react-query';
import { command } from '@/bridge';
import { queryKeys } from '@/lib/query';

export interface GeoJsonLayer {
  id: number;
  name: string;
  data: GeoJSON.GeoJSON;
}

const NONE: GeoJsonLayer[] = [];

async function readLayers(dbPath: string, networkId: number): Promise<GeoJsonLayer[]> {
  let entries;
  try {
    entries = await command('list_geojson_entries', { dbPath, networkId });
  } catch (error) {
    console.error('❌ [MapCanvas] Failed to list GeoJSON layers:', error);
    return NONE;
  }
  const layers: GeoJsonLayer[] = [];
  for (const entry of entries) {
    try {
      const text = await command('get_geojson_data', { dbPath, entryId: entry.id });
      layers.push({ id: entry.id, name: entry.name, data: JSON.parse(text) });
    } catch (error) {
      console.error(`Failed to load GeoJSON data for entry ${entry.id}`, error);
    }
  }
  return layers;
}

export function useGeoJsonLayers(dbPath: string | null, networkId: number | null): GeoJsonLayer[] {
  const enabled = dbPath !== null && networkId !== null;
  const query = useQuery({
    queryKey: queryKeys.networkData(dbPath ?? '', networkId ?? 0, 'map-geojson-layers'),
    queryFn: () => readLayers(dbPath!, networkId!),
    enabled,
  });
  return (enabled && query.data) || NONE;
}
