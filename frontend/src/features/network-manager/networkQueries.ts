// A network's data in the query cache, as the views share it: the listing of
// each component type (read once for the map's data and the type's table),
// the map's data built from the seven listings, and the counts per type.
// Each lives under the network's entry (queryKeys.network), so that a change
// announced for the network reads again only what an open view shows.
import type { QueryClient } from '@tanstack/react-query';
import { command } from '@/bridge';
import { queryKeys } from '@/lib/query';
import { ComponentService, countsByType, listComponents, type ComponentLister, type CountedType } from './componentService';
import type { NetworkMapData } from './types';

/** Lists one type through the cache: views asking together, or soon after one another, share one read. */
export const cachedComponentLister =
  (client: QueryClient): ComponentLister =>
  (dbPath, networkId, type) =>
    client.fetchQuery({
      queryKey: queryKeys.components(dbPath, networkId, type),
      queryFn: () => listComponents(dbPath, networkId, type),
    });

/** The query of a network's map data. */
export const mapDataQuery = (client: QueryClient, dbPath: string, networkId: number, networkName: string) => ({
  queryKey: queryKeys.mapData(dbPath, networkId),
  queryFn: (): Promise<NetworkMapData> =>
    ComponentService.loadNetworkMapData(dbPath, networkId, networkName, cachedComponentLister(client)),
});

/** The query of a network's counts per type; a failure is logged and the query fails (nothing is kept). */
export const componentCountsQuery = (dbPath: string, networkId: number) => ({
  queryKey: queryKeys.componentCounts(dbPath, networkId),
  queryFn: async (): Promise<Record<CountedType, number>> => {
    try {
      return countsByType(await command('get_component_counts', { dbPath, networkId }));
    } catch (error) {
      console.error(`❌ Failed to get component counts for network ${networkId}:`, error);
      throw error;
    }
  },
});
