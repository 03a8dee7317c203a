import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  askWindow,
  dispatchWindowEvent,
  EVENTS,
  EventBus,
  loadLocalUserSettings,
  LOCAL_USER_SETTINGS_KEY,
  networkKey,
  onWindowEvent,
  parseNetworkKey,
  saveLocalUserSettings,
  UNHEARD_BUS_EVENTS,
  UNHEARD_WINDOW_EVENTS,
  UNSENT_BUS_EVENTS,
  UNSENT_WINDOW_EVENTS,
  type BusEvent,
  type WindowEventName,
} from './index';

const job = { job_id: 'j1', type: 'solve', name: 'Solve Network: grid', status: 'completed' as const, progress: 100, message: null, created_at: 0, error: null };

describe('EventBus', () => {
  type Step = (bus: EventBus, log: string[]) => void;
  const h = (log: string[], name: string) => (e: BusEvent) => log.push(`${name}:${e.type}`);
  const a = vi.fn();
  const cases: Array<{ name: string; run: Step; log: string[]; count?: Record<string, number>; types?: string[] }> = [
    {
      name: 'emits to the handlers of the name, in subscription order',
      run: (bus, log) => {
        bus.on('refresh-all', h(log, 'first'));
        bus.on('refresh-all', h(log, 'second'));
        bus.on('job-failed', h(log, 'other'));
        bus.emit('refresh-all', { job, jobType: 'solve', jobName: 'x', reason: 'job_completed' });
      },
      log: ['first:refresh-all', 'second:refresh-all'],
    },
    {
      name: 'a handler subscribed twice is called once, and one unsubscribe removes it',
      run: (bus, log) => {
        const handler = h(log, 'twice');
        bus.on('file-created', handler);
        const off = bus.on('file-created', handler);
        bus.emit('file-created', { filePath: '/a.db' });
        off();
        bus.emit('file-created', { filePath: '/a.db' });
      },
      log: ['twice:file-created'],
      count: { 'file-created': 0 },
      types: [],
    },
    {
      name: 'a throwing handler does not stop the others',
      run: (bus, log) => {
        bus.on('refresh-all', () => {
          throw new Error('boom');
        });
        bus.on('refresh-all', h(log, 'tree'));
        bus.on('refresh-all', h(log, 'files'));
        bus.emit('refresh-all', { job, jobType: 'solve', jobName: 'x', reason: 'job_completed' });
      },
      log: ['tree:refresh-all', 'files:refresh-all'],
    },
    {
      name: 'emitting a name without handlers does nothing',
      run: (bus) => bus.emit('database-closed'),
      log: [],
      count: { 'database-closed': 0 },
      types: [],
    },
    {
      name: 'counts per name and over all names; types list names with handlers',
      run: (bus) => {
        bus.on('job-started', a);
        bus.on('job-started', () => {});
        bus.on('network-closed', a);
      },
      log: [],
      count: { 'job-started': 2, 'network-closed': 1, '*': 3 },
      types: ['job-started', 'network-closed'],
    },
    {
      name: 'a handler may emit while being delivered',
      run: (bus, log) => {
        bus.on('job-completed', () => bus.emit('refresh-requested'));
        bus.on('refresh-requested', h(log, 'nested'));
        bus.emit('job-completed', { job, jobType: 'solve', jobName: 'x', previousStatus: 'running' });
      },
      log: ['nested:refresh-requested'],
    },
  ];

  it.each(cases)('$name', ({ run, log: expected, count, types }) => {
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {});
    const bus = new EventBus();
    const log: string[] = [];
    run(bus, log);
    expect(log).toEqual(expected);
    for (const [name, n] of Object.entries(count ?? {})) {
      expect(name === '*' ? bus.getListenerCount() : bus.getListenerCount(name as never)).toBe(n);
    }
    if (types) expect(bus.getEventTypes()).toEqual(types);
    spy.mockRestore();
  });

  it('hands each handler the envelope with type, payload and time', () => {
    const bus = new EventBus();
    const seen: BusEvent[] = [];
    bus.on('network-opened', (e) => seen.push(e));
    const before = Date.now();
    bus.emit('network-opened', { dbPath: '/m/grid.db' });
    expect(seen).toHaveLength(1);
    expect(seen[0].type).toBe('network-opened');
    expect(seen[0].payload).toEqual({ dbPath: '/m/grid.db' });
    expect(seen[0].timestamp).toBeGreaterThanOrEqual(before);
  });

  it('logs a throwing handler with its event name', () => {
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {});
    const bus = new EventBus();
    bus.on('database-modified', () => {
      throw new Error('boom');
    });
    bus.emit('database-modified');
    expect(spy.mock.calls[0][0]).toBe("📡 EventBus: Error in listener for 'database-modified':");
    spy.mockRestore();
  });
});

describe('networkKey', () => {
  it.each([
    ['/home/u/grid.db', 3, '/home/u/grid.db:3'],
    ['C:\\models\\grid.db', 3, 'C:\\models\\grid.db:3'],
  ])('%s and %i make %s', (path, id, key) => expect(networkKey(path, id)).toBe(key));

  it.each([
    ['C:\\data\\a.db:12', { dbPath: 'C:\\data\\a.db', networkId: 12 }],
    ['/home/u/grid.db:3', { dbPath: '/home/u/grid.db', networkId: 3 }],
    ['/odd:name.db:7', { dbPath: '/odd:name.db', networkId: 7 }],
    ['no-colon', null],
  ])('%s is taken apart at the last colon', (key, parts) => expect(parseNetworkKey(key)).toEqual(parts));
});

describe('LocalUserSettings', () => {
  const defaults = { theme: 'dark', mapStyle: 'satellite', sidebarWidth: 300, rightPanelWidth: 400, bottomPanelHeight: 200 };
  afterEach(() => window.localStorage.clear());

  it.each([
    ['nothing stored', null, defaults],
    ['text that is not JSON', '{not json', defaults],
    ['a stored object, unchanged and not filled in', '{"theme":"light","api_provider":"claude","api_key":"k"}', { theme: 'light', api_provider: 'claude', api_key: 'k' }],
  ])('%s', (_, stored, expected) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    if (stored !== null) window.localStorage.setItem(LOCAL_USER_SETTINGS_KEY, stored);
    expect(loadLocalUserSettings()).toEqual(expected);
    warn.mockRestore();
  });

  it('writes the whole object without the assistant key', () => {
    saveLocalUserSettings({ ...defaults, api_provider: 'claude', api_key: 'secret' });
    expect(JSON.parse(window.localStorage.getItem(LOCAL_USER_SETTINGS_KEY) ?? '')).toEqual({ ...defaults, api_provider: 'claude' });
  });
});

describe('window events', () => {
  it('deliver their detail to listeners until they stop', () => {
    const seen: unknown[] = [];
    const stop = onWindowEvent('file-selected', (d) => seen.push(d));
    dispatchWindowEvent('file-selected', { filePath: '/a.db' });
    stop();
    dispatchWindowEvent('file-selected', { filePath: '/b.db' });
    expect(seen).toEqual([{ filePath: '/a.db' }]);
  });

  it('a question is answered synchronously by its listener', async () => {
    const stop = onWindowEvent('get-current-directory', () => dispatchWindowEvent('current-directory-response', { currentPath: '/home/u' }));
    await expect(askWindow('get-current-directory', 'current-directory-response', 100)).resolves.toEqual({ currentPath: '/home/u' });
    stop();
  });

  it('a question nobody answers resolves undefined after the wait', async () => {
    vi.useFakeTimers();
    const answer = askWindow('get-current-directory', 'current-directory-response', 100);
    vi.advanceTimersByTime(100);
    await expect(answer).resolves.toBeUndefined();
    vi.useRealTimers();
  });

  it('a question its asker gives up resolves undefined at once, leaving no wait and no listener behind', async () => {
    vi.useFakeTimers();
    const asked: unknown[] = [];
    const stop = onWindowEvent('get-current-directory', () => asked.push('asked'));
    const asking = new AbortController();
    const answer = askWindow('get-current-directory', 'current-directory-response', 100, asking.signal);
    asking.abort();
    await expect(answer).resolves.toBeUndefined();
    expect(vi.getTimerCount()).toBe(0);
    // Given up before it was asked: the question is never dispatched.
    const before = new AbortController();
    before.abort();
    await expect(askWindow('get-current-directory', 'current-directory-response', 100, before.signal)).resolves.toBeUndefined();
    expect(asked).toEqual(['asked']);
    expect(vi.getTimerCount()).toBe(0);
    stop();
    vi.useRealTimers();
  });
});

describe('the event table', () => {
  // The page's own sources (no tests): who sends and who hears each name.
  const sources = (function read(dir: string): string[] {
    return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) return read(path);
      return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [readFileSync(path, 'utf8')] : [];
    });
  })(join(__dirname, '..'));
  const anywhere = (pattern: RegExp) => sources.some((text) => pattern.test(text));
  const quoted = (name: string) => `'${name}'`;

  it('marks exactly the bus names that nothing sends, and those that nothing hears', () => {
    const names = Object.values(EVENTS);
    const unsent = names.filter((name) => !anywhere(new RegExp(`\\.emit\\(${quoted(name)}`)));
    const unheard = names.filter((name) => !anywhere(new RegExp(`\\.on\\(${quoted(name)}`)));
    expect(unsent).toEqual([...UNSENT_BUS_EVENTS]);
    expect(unheard.filter((name) => !(UNSENT_BUS_EVENTS as readonly string[]).includes(name))).toEqual([...UNHEARD_BUS_EVENTS]);
  });

  it('marks exactly the window events that nothing sends, and those that nothing hears', () => {
    const declared = readFileSync(join(__dirname, 'table.ts'), 'utf8');
    const body = declared.slice(declared.indexOf('export interface WindowEventDetails'));
    const names = [...body.slice(0, body.indexOf('\n}')).matchAll(/^ {2}'([a-z-]+)':/gm)].map((m) => m[1] as WindowEventName);
    const sent = (name: string) => anywhere(new RegExp(`(dispatchWindowEvent|askWindow)\\(${quoted(name)}|askWindow\\([^)]*${quoted(name)}`));
    // Heard: named to onWindowEvent, or a key of a table of names whose file listens through it.
    const heard = (name: string) =>
      anywhere(new RegExp(`(onWindowEvent\\(|askWindow\\([^,]*, *)${quoted(name)}`)) ||
      sources.some((text) => text.includes('onWindowEvent(') && text.includes(`${quoted(name)}: `) && !text.includes('export interface WindowEventDetails'));
    expect(names.filter((name) => !sent(name))).toEqual([...UNSENT_WINDOW_EVENTS]);
    expect(names.filter((name) => !heard(name))).toEqual([...UNHEARD_WINDOW_EVENTS]);
  });
});
