import { describe, expect, it } from 'vitest';
import { EventBus, type QueueJob } from '@/events';
import { connectQueryInvalidation, createQueryClient, queryKeys } from './query';

const job = { job_id: 'j', type: 'solve', name: 'Solve', status: 'completed', progress: 1, message: null, created_at: 0, error: null } as QueueJob;

describe('query invalidation on the bus', () => {
  const seed = () => {
    const client = createQueryClient();
    client.setQueryData(queryKeys.scenarios('/a.db', 1), []);
    client.setQueryData(queryKeys.mapData('/b.db', 1), {});
    client.setQueryData(queryKeys.directory('/home'), []);
    client.setQueryData(queryKeys.appVersion(), '0.2.2');
    return client;
  };
  const stale = (client: ReturnType<typeof createQueryClient>) =>
    client
      .getQueryCache()
      .getAll()
      .filter((q) => q.state.isInvalidated)
      .map((q) => q.queryKey.slice(0, 2).join(' '))
      .sort();

  it.each([
    ['refresh-all invalidates everything', (bus: EventBus) => bus.emit('refresh-all', { job, jobType: 'solve', jobName: 'x', reason: 'job_completed' }), ['/a.db', '/b.db', 'app version', 'directory /home'].map((k) => (k.startsWith('/') ? `db ${k}` : k)).sort()],
    ['network-modified invalidates network data', (bus: EventBus) => bus.emit('network-modified', { job, jobName: 'x', reason: 'solve_completed' }), ['db /a.db', 'db /b.db']],
    ['file-created invalidates folder listings', (bus: EventBus) => bus.emit('file-created', { filePath: '/home/x.db' }), ['directory /home']],
    ['database-opened invalidates that file only', (bus: EventBus) => bus.emit('database-opened', { dbPath: '/a.db' }), ['db /a.db']],
  ])('%s', (_, emit, expected) => {
    const client = seed();
    const bus = new EventBus();
    const stop = connectQueryInvalidation(client, bus);
    emit(bus);
    expect(stale(client)).toEqual(expected);
    stop();
    expect(bus.getListenerCount()).toBe(0);
  });

  it('network-closed drops the cached data of that file', () => {
    const client = seed();
    const bus = new EventBus();
    connectQueryInvalidation(client, bus);
    bus.emit('network-closed', { dbPath: '/a.db' });
    expect(client.getQueryData(queryKeys.scenarios('/a.db', 1))).toBeUndefined();
    expect(client.getQueryData(queryKeys.mapData('/b.db', 1))).toEqual({});
  });
});
