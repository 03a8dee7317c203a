import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BackendHttp, BackendResponse } from '@/bridge';
import { EventBus, type BusEvent, type BusEventName, type JobStatus, type QueueJob } from '@/events';
import { emitJobEvents, jobIdInPath, JobQueueEngine, retryDelayMs, toQueueJob, type JobQueueDeps } from './engine';

const ALL_EVENTS: BusEventName[] = [
  'job-started',
  'job-completed',
  'job-failed',
  'job-cancelled',
  'import-completed',
  'export-completed',
  'network-modified',
  'refresh-all',
];

function recorder() {
  const bus = new EventBus();
  const seen: Array<[string, string]> = [];
  const events: BusEvent[] = [];
  for (const name of ALL_EVENTS)
    bus.on(name, (e) => {
      events.push(e);
      seen.push([e.type, (e.payload as { job: QueueJob }).job.job_id]);
    });
  return { bus, seen, events };
}

const job = (job_id: string, status: JobStatus, type = 'solve'): QueueJob => ({
  job_id,
  type,
  name: `${type} ${job_id}`,
  status,
  progress: 0,
  message: null,
  created_at: 1000,
  error: status === 'failed' ? 'Solver failed' : null,
});

describe('emitJobEvents', () => {
  const cases: Array<{
    name: string;
    before: QueueJob[];
    after: QueueJob[];
    firstPoll?: boolean;
    everSeen?: string[];
    events: Array<[string, string]>;
  }> = [
    {
      name: 'first poll: every listed job is new and only starts, also finished ones',
      before: [],
      after: [job('a', 'completed'), job('b', 'failed'), job('c', 'running')],
      firstPoll: true,
      events: [
        ['job-started', 'a'],
        ['job-started', 'b'],
        ['job-started', 'c'],
      ],
    },
    {
      name: 'a job first seen already completed, after the first poll, still completes',
      before: [],
      after: [job('a', 'completed')],
      events: [
        ['job-started', 'a'],
        ['job-completed', 'a'],
        ['network-modified', 'a'],
        ['refresh-all', 'a'],
      ],
    },
    {
      name: 'a job first seen already failed, after the first poll, sends job-failed',
      before: [],
      after: [job('a', 'failed', 'import')],
      events: [
        ['job-started', 'a'],
        ['job-failed', 'a'],
      ],
    },
    {
      name: 'a job first seen running only starts',
      before: [],
      after: [job('a', 'running')],
      events: [['job-started', 'a']],
    },
    {
      name: 'pending to running sends nothing',
      before: [job('a', 'pending')],
      after: [job('a', 'running')],
      events: [],
    },
    {
      name: 'running to completed (solve): completed, network-modified, refresh-all, in order',
      before: [job('a', 'running')],
      after: [job('a', 'completed')],
      events: [
        ['job-completed', 'a'],
        ['network-modified', 'a'],
        ['refresh-all', 'a'],
      ],
    },
    {
      name: 'an import completes with import-completed',
      before: [job('a', 'running', 'import')],
      after: [job('a', 'completed', 'import')],
      events: [
        ['job-completed', 'a'],
        ['import-completed', 'a'],
        ['refresh-all', 'a'],
      ],
    },
    {
      name: 'an export completes with export-completed',
      before: [job('a', 'running', 'export')],
      after: [job('a', 'completed', 'export')],
      events: [
        ['job-completed', 'a'],
        ['export-completed', 'a'],
        ['refresh-all', 'a'],
      ],
    },
    {
      name: 'a time-axis change has nothing between completed and refresh-all',
      before: [job('a', 'running', 'time_axis_modification')],
      after: [job('a', 'completed', 'time_axis_modification')],
      events: [
        ['job-completed', 'a'],
        ['refresh-all', 'a'],
      ],
    },
    {
      name: 'running to failed, and pending to cancelled',
      before: [job('a', 'running'), job('b', 'pending')],
      after: [job('a', 'failed'), job('b', 'cancelled')],
      events: [
        ['job-failed', 'a'],
        ['job-cancelled', 'b'],
      ],
    },
    {
      name: 'an unchanged status sends nothing; a vanished job sends nothing',
      before: [job('a', 'completed'), job('b', 'running')],
      after: [job('a', 'completed')],
      events: [],
    },
    {
      name: 'a deleted job that the backend still lists comes back as new, without completing again',
      before: [],
      after: [job('a', 'completed')],
      everSeen: ['a'],
      events: [['job-started', 'a']],
    },
  ];

  it.each(cases)('$name', ({ before, after, firstPoll = false, everSeen = [], events }) => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const { bus, seen } = recorder();
    emitJobEvents(bus, new Map(before.map((j) => [j.job_id, j])), after, { firstPoll, everSeen: new Set(everSeen) });
    expect(seen).toEqual(events);
    vi.restoreAllMocks();
  });

  it('carries the previous status (null for a job first seen finished) and the error', () => {
    const { bus, events } = recorder();
    vi.spyOn(console, 'log').mockImplementation(() => {});
    emitJobEvents(bus, new Map([['a', job('a', 'running')]]), [job('a', 'failed'), job('b', 'completed')], {
      firstPoll: false,
      everSeen: new Set(['a']),
    });
    expect(events.map((e) => [e.type, (e.payload as { previousStatus?: unknown }).previousStatus])).toEqual([
      ['job-failed', 'running'],
      ['job-started', undefined],
      ['job-completed', null],
      ['network-modified', undefined],
      ['refresh-all', undefined],
    ]);
    expect((events[0].payload as { error: string }).error).toBe('Solver failed');
    vi.restoreAllMocks();
  });
});

describe('toQueueJob', () => {
  it('turns seconds into milliseconds and leaves out times of 0 or null', () => {
    expect(
      toQueueJob({ job_id: 'j', type: 'solve', name: 'n', status: 'running', progress: 40, message: 'm', created_at: 2, started_at: 0, completed_at: null, error: null, network_id: null }),
    ).toEqual({ job_id: 'j', type: 'solve', name: 'n', status: 'running', progress: 40, message: 'm', created_at: 2000, error: null });
    expect(toQueueJob({ job_id: 'j', type: 'solve', name: 'n', status: 'completed', progress: 100, message: null, created_at: 2, started_at: 3, completed_at: 4.5, error: null, network_id: null })).toMatchObject({
      started_at: 3000,
      completed_at: 4500,
    });
  });
});

describe('retryDelayMs', () => {
  it.each([
    [1, 4000],
    [2, 5000],
    [6, 9000],
    [7, 10000],
    [20, 10000],
  ])('after %i failures waits %i ms', (failures, ms) => expect(retryDelayMs(failures)).toBe(ms));
});

// ---------------------------------------------------------------------------
// The engine against a fake backend.

type Reply = { status: number; body?: unknown } | Error | Promise<{ status: number; body?: unknown }>;

function fakeBackend() {
  const replies: Record<string, Reply[]> = {};
  const requests: string[] = [];
  const http: BackendHttp = {
    async request(method, url) {
      const path = `${method} ${url.replace('http://127.0.0.1:8001', '')}`;
      requests.push(path);
      const queue = replies[path] ?? replies[`${method} *`] ?? [];
      const reply = queue.length > 1 ? queue.shift()! : queue[0];
      if (!reply) throw new Error(`no reply for ${path}`);
      if (reply instanceof Error) throw reply;
      const { status, body } = await reply;
      const response: BackendResponse = { ok: status >= 200 && status < 300, status, json: async () => body };
      return response;
    },
  };
  return {
    http,
    requests,
    reply(path: string, ...r: Reply[]) {
      replies[path] = r;
    },
  };
}

const jobs = (...list: Array<Partial<Record<string, unknown>>>) => ({ status: 200, body: { jobs: list } });

describe('JobQueueEngine', () => {
  let backend: ReturnType<typeof fakeBackend>;
  let bus: EventBus;
  let seen: Array<[string, string]>;
  let deps: JobQueueDeps;
  let engine: JobQueueEngine;

  beforeEach(() => {
    vi.useFakeTimers();
    for (const level of ['log', 'error', 'warn'] as const) vi.spyOn(console, level).mockImplementation(() => {});
    backend = fakeBackend();
    ({ bus, seen } = recorder());
    deps = {
      bus,
      http: backend.http,
      getBaseUrl: async () => 'http://127.0.0.1:8001',
      cancelJob: vi.fn(async () => ({ message: 'Job cancelled' })),
      clearCompletedJobs: vi.fn(async () => ({ deleted: 1 })),
    };
    engine = new JobQueueEngine(deps);
  });
  afterEach(() => {
    engine.stop();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('waits for health with growing delays, then polls every 2 s at the picked port', async () => {
    backend.reply('GET /health', { status: 503 }, new Error('ECONNREFUSED'), { status: 200 });
    backend.reply('GET /api/jobs', jobs());
    engine.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(engine.getState()).toMatchObject({ isConnected: false, isConnecting: true, error: 'Waiting for backend to start... (1/20)' });
    await vi.advanceTimersByTimeAsync(3999);
    expect(backend.requests.filter((r) => r === 'GET /health')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(engine.getState().error).toBe('Waiting for backend to start... (2/20)');
    await vi.advanceTimersByTimeAsync(5000);
    expect(engine.getState()).toMatchObject({ isConnected: true, isConnecting: false, error: null });
    expect(backend.requests).toEqual(['GET /health', 'GET /health', 'GET /health', 'GET /api/jobs']);
    await vi.advanceTimersByTimeAsync(4000);
    expect(backend.requests.filter((r) => r === 'GET /api/jobs')).toHaveLength(3);
  });

  it('gives up after the initial check and 20 retries', async () => {
    backend.reply('GET /health', { status: 500 });
    engine.start();
    await vi.advanceTimersByTimeAsync(200_000);
    expect(backend.requests).toHaveLength(21);
    expect(engine.getState()).toMatchObject({ isConnected: false, isConnecting: false, error: 'Backend failed to start - check logs' });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(backend.requests).toHaveLength(21);
  });

  it('emits started at the first poll, then the completion of a job that finished between polls', async () => {
    backend.reply('GET /health', { status: 200 });
    backend.reply(
      'GET /api/jobs',
      jobs({ job_id: 'old', type: 'solve', name: 'Old', status: 'completed', created_at: 1 }),
      jobs(
        { job_id: 'old', type: 'solve', name: 'Old', status: 'completed', created_at: 1 },
        { job_id: 'new', type: 'solve', name: 'Solve Network: grid', status: 'completed', created_at: 2, completed_at: 3 },
      ),
    );
    engine.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(seen).toEqual([['job-started', 'old']]);
    await vi.advanceTimersByTimeAsync(2000);
    expect(seen.slice(1)).toEqual([
      ['job-started', 'new'],
      ['job-completed', 'new'],
      ['network-modified', 'new'],
      ['refresh-all', 'new'],
    ]);
  });

  it('emits while the old map is still the state', async () => {
    backend.reply('GET /health', { status: 200 });
    backend.reply('GET /api/jobs', jobs({ job_id: 'a', status: 'running', type: 'solve', created_at: 1 }), jobs({ job_id: 'a', status: 'completed', type: 'solve', created_at: 1 }));
    let statusSeenByListener: string | undefined;
    bus.on('job-completed', () => (statusSeenByListener = engine.getState().jobs.get('a')?.status));
    engine.start();
    await vi.advanceTimersByTimeAsync(2000);
    expect(statusSeenByListener).toBe('running');
    expect(engine.getState().jobs.get('a')?.status).toBe('completed');
  });

  it('never overlaps polls: a tick while a poll is out is skipped', async () => {
    backend.reply('GET /health', { status: 200 });
    let release!: (r: { status: number; body: unknown }) => void;
    backend.reply('GET /api/jobs', jobs(), new Promise((resolve) => (release = resolve)), jobs());
    engine.start();
    await vi.advanceTimersByTimeAsync(2000); // second poll goes out and hangs
    await vi.advanceTimersByTimeAsync(6000); // three ticks while it is out
    expect(backend.requests.filter((r) => r === 'GET /api/jobs')).toHaveLength(2);
    release({ status: 200, body: { jobs: [] } });
    await vi.advanceTimersByTimeAsync(2000);
    expect(backend.requests.filter((r) => r === 'GET /api/jobs')).toHaveLength(3);
  });

  it('an explicit poll while one is out runs after it, not beside it', async () => {
    backend.reply('GET /health', { status: 200 });
    let release!: (r: { status: number; body: unknown }) => void;
    backend.reply('GET /api/jobs', jobs(), new Promise((resolve) => (release = resolve)), jobs({ job_id: 'x', status: 'cancelled', created_at: 1 }));
    engine.start();
    await vi.advanceTimersByTimeAsync(2000);
    const explicit = engine.pollJobs();
    await vi.advanceTimersByTimeAsync(0);
    expect(backend.requests.filter((r) => r === 'GET /api/jobs')).toHaveLength(2);
    release({ status: 200, body: { jobs: [] } });
    await explicit;
    expect(backend.requests.filter((r) => r === 'GET /api/jobs')).toHaveLength(3);
    expect(engine.getState().jobs.has('x')).toBe(true);
  });

  it('a failed poll keeps the jobs shown, and the next one reconnects', async () => {
    backend.reply('GET /health', { status: 200 });
    backend.reply('GET /api/jobs', jobs({ job_id: 'a', status: 'running', created_at: 1 }), { status: 502 }, new Error('Request timed out after 10000 ms'), jobs({ job_id: 'a', status: 'running', created_at: 1 }));
    engine.start();
    await vi.advanceTimersByTimeAsync(2000);
    expect(engine.getState()).toMatchObject({ isConnected: false, error: 'Failed to fetch jobs: 502' });
    expect([...engine.getState().jobs.keys()]).toEqual(['a']);
    await vi.advanceTimersByTimeAsync(2000);
    expect(engine.getState()).toMatchObject({ isConnected: false, error: 'Request timed out after 10000 ms' });
    expect([...engine.getState().jobs.keys()]).toEqual(['a']);
    await vi.advanceTimersByTimeAsync(2000);
    expect(engine.getState()).toMatchObject({ isConnected: true, error: null });
    expect(seen).toEqual([['job-started', 'a']]);
  });

  it('an answer without "jobs" empties the map without events', async () => {
    backend.reply('GET /health', { status: 200 });
    backend.reply('GET /api/jobs', jobs({ job_id: 'a', status: 'running', created_at: 1 }), { status: 200, body: {} });
    engine.start();
    await vi.advanceTimersByTimeAsync(2000);
    expect(engine.getState().jobs.size).toBe(0);
    expect(seen).toEqual([['job-started', 'a']]);
  });

  it('sends a job id as one path segment: unreserved characters as they are, the rest encoded', () => {
    const cases: [string, string][] = [
      ['0b7c-4e_1.x~', '0b7c-4e_1.x~'],
      ['a/b?c#d', 'a%2Fb%3Fc%23d'],
      ['a b%', 'a%20b%25'],
      ['ü', '%C3%BC'],
      ['!*()\'', '%21%2A%28%29%27'],
      ['.', '%2E'],
      ['..', '%2E%2E'],
      ['...', '...'],
    ];
    for (const [id, segment] of cases) expect(jobIdInPath(id), id).toBe(segment);
  });

  it('delete, clear and cancel', async () => {
    backend.reply('GET /health', { status: 200 });
    backend.reply(
      'GET /api/jobs',
      jobs({ job_id: 'a', status: 'completed', created_at: 1 }, { job_id: 'b', status: 'running', created_at: 2 }, { job_id: 'c', status: 'failed', created_at: 3 }),
    );
    backend.reply('DELETE /api/jobs/a', { status: 200 });
    backend.reply('DELETE /api/jobs/b', { status: 404 });
    engine.start();
    await vi.advanceTimersByTimeAsync(0);
    await expect(engine.deleteJob('a')).resolves.toBe(true);
    await expect(engine.deleteJob('b')).resolves.toBe(false);
    expect([...engine.getState().jobs.keys()]).toEqual(['b', 'c']);
    await expect(engine.clearAllCompletedJobs()).resolves.toBe(true);
    expect([...engine.getState().jobs.keys()]).toEqual(['b']);
    await expect(engine.cancelJob('b')).resolves.toBe(true);
    expect(deps.cancelJob).toHaveBeenCalledWith('b');
    expect(backend.requests.filter((r) => r === 'GET /api/jobs')).toHaveLength(2);
    vi.mocked(deps.clearCompletedJobs).mockRejectedValueOnce('Backend service is not running');
    await expect(engine.clearAllCompletedJobs()).resolves.toBe(false);
    vi.mocked(deps.cancelJob).mockRejectedValueOnce('Backend service is not running');
    await expect(engine.cancelJob('b')).resolves.toBe(false);
  });

  it('stopping ends the polls and a pending retry', async () => {
    backend.reply('GET /health', { status: 500 });
    engine.start();
    await vi.advanceTimersByTimeAsync(0);
    engine.stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(backend.requests).toHaveLength(1);
  });
});
