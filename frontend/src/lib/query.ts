// The one data-fetching layer of the page: TanStack Query. Every read of the
// native side that a panel shows goes through a query whose key follows the
// convention below, so that the in-page events can invalidate exactly what a
// change touched.
//
//   ['db', dbPath]                                       everything of one file
//   ['db', dbPath, 'networks']                           list_networks
//   ['db', dbPath, 'network', networkId, what, ...params] one network's data
//   ['directory', path]                                  a folder listing
//   ['app', what]                                        application facts
import { hashKey, QueryClient, type QueryKey } from '@tanstack/react-query';
import type { EventBus } from '@/events';

export const queryKeys = {
  database: (dbPath: string) => ['db', dbPath] as const,
  networks: (dbPath: string) => ['db', dbPath, 'networks'] as const,
  network: (dbPath: string, networkId: number) => ['db', dbPath, 'network', networkId] as const,
  networkData: (dbPath: string, networkId: number, what: string, ...params: unknown[]) =>
    ['db', dbPath, 'network', networkId, what, ...params] as const,
  mapData: (dbPath: string, networkId: number) => ['db', dbPath, 'network', networkId, 'map-data'] as const,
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

/**
 * Invalidates cached queries when the bus says something changed. Returns
 * the function that stops listening.
 */
export function connectQueryInvalidation(client: QueryClient, bus: EventBus): () => void {
  const invalidate = (predicate: (key: QueryKey) => boolean) =>
    void client.invalidateQueries({ predicate: (query) => predicate(query.queryKey) });
  const stops = [
    // A finished job may have changed any file or folder.
    bus.on('refresh-all', () => invalidate(() => true)),
    bus.on('network-modified', () => invalidate(isNetworkData)),
    bus.on('database-modified', () => invalidate(isNetworkData)),
    bus.on('network-components-changed', ({ payload }) => {
      const shown = payload?.shownIn ? hashKey(payload.shownIn) : null;
      invalidate((key) => isNetworkData(key) && hashKey(key) !== shown);
    }),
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
