// The one data-fetching layer of the page: TanStack Query. Every read of the
// native side that a panel shows goes through a query whose key follows the
// convention below, so that the in-page events can invalidate exactly what a
// change touched.
//
//   ['db', dbPath]                                       everything of one file
//   ['db', dbPath, 'networks']                           list_networks
//   ['db', dbPath, 'network', networkId, what, ...params] one network's data (its entry);
//                                                        a view of one scenario names
//                                                        the scenario among its params
//   ['directory', path]                                  a folder listing
//   ['app', what]                                        application facts
//
// One path for a change: whatever view writes to a network announces it
// (`announceNetworkChange`); the announcement invalidates that network's
// entry only, and each view that is open reads its part again, once. A view
// that is not mounted reads nothing until it is shown. The scenario is part
// of a view's key, so switching scenario needs no event.
import { hashKey, QueryClient, type QueryKey } from '@tanstack/react-query';
import { eventBus, onWindowEvent, type EventBus } from '@/events';

export const queryKeys = {
  database: (dbPath: string) => ['db', dbPath] as const,
  networks: (dbPath: string) => ['db', dbPath, 'networks'] as const,
  network: (dbPath: string, networkId: number) => ['db', dbPath, 'network', networkId] as const,
  networkData: (dbPath: string, networkId: number, what: string, ...params: unknown[]) =>
    ['db', dbPath, 'network', networkId, what, ...params] as const,
  mapData: (dbPath: string, networkId: number) => ['db', dbPath, 'network', networkId, 'map-data'] as const,
  /** One component type's listing, shared by the map's data and that type's table. */
  components: (dbPath: string, networkId: number, componentType: string) =>
    ['db', dbPath, 'network', networkId, 'components', componentType] as const,
  componentCounts: (dbPath: string, networkId: number) => ['db', dbPath, 'network', networkId, 'component-counts'] as const,
  scenarios: (dbPath: string, networkId: number) => ['db', dbPath, 'network', networkId, 'scenarios'] as const,
  validationRules: (dbPath: string, componentType: string) => ['db', dbPath, 'validation-rules', componentType] as const,
  directory: (path: string) => ['directory', path] as const,
  appVersion: () => ['app', 'version'] as const,
} satisfies Record<string, (...args: never[]) => QueryKey>;

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        // The native side is local: no retries that would hide an error
        // text, and no refetch on window focus (the events say what changed).
        retry: false,
        refetchOnWindowFocus: false,
        staleTime: 30_000,
      },
      mutations: { retry: false },
    },
  });
}

const isNetworkData = (key: QueryKey) => key[0] === 'db';
const isDirectory = (key: QueryKey) => key[0] === 'directory';
const isEntryOf = (dbPath: string, networkId: number) => (key: QueryKey) =>
  key[0] === 'db' && key[1] === dbPath && key[2] === 'network' && key[3] === networkId;

/** A network, as a change names it. */
export interface NetworkRef {
  dbPath: string;
  networkId: number;
}

/**
 * Announces that a network's components (or its GeoJSON layers, carriers,
 * constraints) were written. `shownIn`: the query of the view that wrote and
 * already shows the stored value; it is not read again.
 */
export function announceNetworkChange(network: NetworkRef, shownIn?: QueryKey): void {
  eventBus.emit('network-components-changed', { dbPath: network.dbPath, networkId: network.networkId, shownIn });
}

/**
 * Invalidates cached queries when the bus says something changed. Returns
 * the function that stops listening. Only the queries a mounted view uses
 * are read again at once; the others when a view next asks for them.
 */
export function connectQueryInvalidation(client: QueryClient, bus: EventBus): () => void {
  const invalidate = (predicate: (key: QueryKey) => boolean) =>
    void client.invalidateQueries({ predicate: (query) => predicate(query.queryKey) });
  const stops = [
    // A finished job may have changed any file or folder.
    bus.on('refresh-all', () => invalidate(() => true)),
    bus.on('network-modified', () => invalidate(isNetworkData)),
    bus.on('database-modified', () => invalidate(isNetworkData)),
    // A network written by a view: that network's entry (without a network named, every one).
    bus.on('network-components-changed', ({ payload }) => {
      const shown = payload?.shownIn ? hashKey(payload.shownIn) : null;
      const changed = payload ? isEntryOf(payload.dbPath, payload.networkId) : isNetworkData;
      invalidate((key) => changed(key) && hashKey(key) !== shown);
    }),
    // The network tree's refresh: every open network read again.
    onWindowEvent('manual-refresh-requested', () => invalidate(isNetworkData)),
    bus.on('import-completed', () => invalidate((key) => isDirectory(key) || isNetworkData(key))),
    bus.on('export-completed', () => invalidate(isDirectory)),
    bus.on('file-created', () => invalidate(isDirectory)),
    bus.on('directory-changed', () => invalidate(isDirectory)),
    bus.on('database-opened', ({ payload }) => invalidate((key) => isNetworkData(key) && key[1] === payload.dbPath)),
    // A closed file's data is dropped; reopening reads it afresh.
    bus.on('network-closed', ({ payload }) =>
      client.removeQueries({ predicate: (query) => isNetworkData(query.queryKey) && query.queryKey[1] === payload.dbPath }),
    ),
  ];
  return () => stops.forEach((stop) => stop());
}
