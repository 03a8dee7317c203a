// The job queue's logic, free of React: the health wait, the
// 2-second poll of the backend's job list, the job map, the events on status
// changes, and delete, cancel and clear. QueueJobManagerProvider runs one.
//
// What the queue guarantees:
// - a job first seen already finished, after the first poll, still sends its
//   completion events (it ran between two polls); at the first poll of the
//   page, finished jobs only send "job-started";
// - polls never overlap: a timer tick while a poll is out is skipped, and an
//   explicit poll (after a cancel) waits for the one out and then runs;
// - a failed poll keeps the jobs shown.
import type { EventBus, JobStatus, QueueJob } from '@/events';
import type { BackendHttp, JobRecord } from '@/bridge';

export const POLL_INTERVAL_MS = 2000;
export const MAX_RETRIES = 20;
export const HEALTH_TIMEOUT_MS = 3000;
export const REQUEST_TIMEOUT_MS = 10_000;

export interface QueueState {
  jobs: ReadonlyMap<string, QueueJob>;
  isConnected: boolean;
  isConnecting: boolean;
  error: string | null;
}

export interface JobQueueDeps {
  bus: EventBus;
  http: BackendHttp;
  getBaseUrl(): Promise<string>;
  cancelJob(jobId: string): Promise<unknown>;
  clearCompletedJobs(): Promise<unknown>;
}

export const initialQueueState: QueueState = { jobs: new Map(), isConnected: false, isConnecting: false, error: null };

const FINISHED: ReadonlySet<JobStatus> = new Set(['completed', 'failed', 'cancelled']);
export const isActive = (job: QueueJob) => job.status === 'pending' || job.status === 'running';

/** The delay before the next health check after `failures` failed ones: 3 s + 1 s each, at most 10 s. */
export const retryDelayMs = (failures: number) => Math.min(3000 + 1000 * failures, 10_000);

const seconds = (value: unknown) => (typeof value === 'number' && value !== 0 ? value * 1000 : undefined);

/** One record of the backend's job list as the page holds it. */
export function toQueueJob(record: JobRecord): QueueJob {
  const job: QueueJob = {
    job_id: String(record.job_id),
    type: String(record.type ?? ''),
    name: String(record.name ?? ''),
    status: record.status as JobStatus,
    progress: typeof record.progress === 'number' ? record.progress : 0,
    message: typeof record.message === 'string' ? record.message : null,
    created_at: (typeof record.created_at === 'number' ? record.created_at : 0) * 1000,
    error: typeof record.error === 'string' ? record.error : null,
  };
  const started = seconds(record.started_at);
  const completed = seconds(record.completed_at);
  if (started !== undefined) job.started_at = started;
  if (completed !== undefined) job.completed_at = completed;
  return job;
}

/** Jobs, latest created_at first; ties keep the backend's order. */
export function newestFirst(jobs: Iterable<QueueJob>): QueueJob[] {
  return [...jobs].map((job, index) => ({ job, index })).sort((a, b) => b.job.created_at - a.job.created_at || a.index - b.index).map((x) => x.job);
}

/** The running job with the latest created_at, else the latest pending one, else null. */
export function currentJob(jobs: Iterable<QueueJob>): QueueJob | null {
  const sorted = newestFirst(jobs);
  return sorted.find((j) => j.status === 'running') ?? sorted.find((j) => j.status === 'pending') ?? null;
}

function emitCompletion(bus: EventBus, job: QueueJob, previousStatus: JobStatus | null): void {
  const base = { job, jobType: job.type, jobName: job.name };
  switch (job.status) {
    case 'completed':
      console.log('🎉 Job completed, emitting events:', job.name, job.type);
      bus.emit('job-completed', { ...base, previousStatus });
      if (job.type === 'import') bus.emit('import-completed', { job, jobName: job.name });
      else if (job.type === 'export') bus.emit('export-completed', { job, jobName: job.name });
      else if (job.type === 'solve') bus.emit('network-modified', { job, jobName: job.name, reason: 'solve_completed' });
      bus.emit('refresh-all', { ...base, reason: 'job_completed' });
      return;
    case 'failed':
      bus.emit('job-failed', { ...base, error: job.error, previousStatus });
      return;
    case 'cancelled':
      bus.emit('job-cancelled', { ...base, previousStatus });
      return;
    default:
      return;
  }
}

/**
 * Emits the events of one poll's answer, job by job in list order (pure
 * except for the bus; exported for the tests' tables).
 */
export function emitJobEvents(
  bus: EventBus,
  previous: ReadonlyMap<string, QueueJob>,
  next: QueueJob[],
  context: { firstPoll: boolean; everSeen: ReadonlySet<string> },
): void {
  for (const job of next) {
    const before = previous.get(job.job_id);
    if (!before) {
      bus.emit('job-started', { job, jobType: job.type, jobName: job.name });
      // A job never seen before that already finished ran between two polls:
      // its completion must still reach the views (not at the page's first
      // poll, where the backend's old jobs are merely being listed).
      if (!context.firstPoll && !context.everSeen.has(job.job_id) && FINISHED.has(job.status)) {
        emitCompletion(bus, job, null);
      }
      continue;
    }
    if (before.status !== job.status) {
      console.log('🔄 Job status changed:', job.name, before.status, '→', job.status);
      emitCompletion(bus, job, before.status);
    }
  }
}

type Listener = (state: QueueState) => void;

/**
 * A job id as one segment of the backend's path: letters, digits and "-._~"
 * as they are, every other byte percent-encoded. An id of dots alone has its
 * dots encoded too, or the URL would take it for a step of the path.
 */
export function jobIdInPath(jobId: string): string {
  const dotsOnly = jobId === '.' || jobId === '..';
  return Array.from(new TextEncoder().encode(jobId), (b) => {
    const c = String.fromCharCode(b);
    const unreserved = b < 0x80 && /[A-Za-z0-9\-_.~]/.test(c) && !(dotsOnly && c === '.');
    return unreserved ? c : `%${b.toString(16).toUpperCase().padStart(2, '0')}`;
  }).join('');
}

export class JobQueueEngine {
  private state: QueueState = initialQueueState;
  private readonly listeners = new Set<Listener>();
  private baseUrl: string | null = null;
  private stopped = false;
  private started = false;
  private failures = 0;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private pollTimer: ReturnType<typeof setInterval> | null = null;
  private inFlight: Promise<void> | null = null;
  private followUp: Promise<void> | null = null;
  private polledOnce = false;
  private readonly everSeen = new Set<string>();

  constructor(private readonly deps: JobQueueDeps) {}

  getState(): QueueState {
    return this.state;
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(change: Partial<QueueState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of [...this.listeners]) listener(this.state);
  }

  /** Starts the connection attempts (once). */
  start(): void {
    if (this.started || this.stopped) return;
    this.started = true;
    void this.attempt();
  }

  /** Stops the poll timer and a pending retry; nothing runs afterwards. */
  stop(): void {
    this.stopped = true;
    if (this.retryTimer) clearTimeout(this.retryTimer);
    if (this.pollTimer) clearInterval(this.pollTimer);
    this.retryTimer = null;
    this.pollTimer = null;
  }

  private async attempt(): Promise<void> {
    if (this.stopped) return;
    this.set({ isConnecting: true, error: null });
    let url: string | null = null;
    let healthy: boolean;
    try {
      url = await this.deps.getBaseUrl();
      if (this.stopped) return;
      const response = await this.deps.http.request('GET', `${url}/health`, HEALTH_TIMEOUT_MS);
      healthy = response.ok;
    } catch {
      healthy = false;
    }
    if (this.stopped) return;
    if (!healthy || url === null) {
      this.failures += 1;
      if (this.failures > MAX_RETRIES) {
        console.error('❌ Backend failed to start after maximum retries');
        this.set({ isConnected: false, isConnecting: false, error: 'Backend failed to start - check logs' });
        return;
      }
      const delay = retryDelayMs(this.failures);
      console.log(`⏳ Backend not ready, retrying in ${delay / 1000}s (attempt ${this.failures}/${MAX_RETRIES})`);
      this.set({ isConnected: false, isConnecting: true, error: `Waiting for backend to start... (${this.failures}/${MAX_RETRIES})` });
      this.retryTimer = setTimeout(() => void this.attempt(), delay);
      return;
    }
    this.failures = 0;
    this.baseUrl = url;
    console.log('✅ Backend connected, starting job polling');
    await this.pollJobs();
    if (this.stopped) return;
    this.pollTimer = setInterval(() => {
      // A tick while a poll is still out is skipped: answers never cross.
      if (!this.inFlight) void this.pollJobs();
    }, POLL_INTERVAL_MS);
  }

  /** One poll now; with a poll already out, the next one after it. */
  pollJobs(): Promise<void> {
    if (this.stopped || this.baseUrl === null) return Promise.resolve();
    if (!this.inFlight) return this.runPoll();
    this.followUp ??= this.inFlight.then(() => {
      this.followUp = null;
      return this.runPoll();
    });
    return this.followUp;
  }

  private runPoll(): Promise<void> {
    const poll = this.fetchAndApply().finally(() => {
      if (this.inFlight === poll) this.inFlight = null;
    });
    this.inFlight = poll;
    return poll;
  }

  private async fetchAndApply(): Promise<void> {
    const base = this.baseUrl;
    if (base === null || this.stopped) return;
    try {
      const response = await this.deps.http.request('GET', `${base}/api/jobs`, REQUEST_TIMEOUT_MS);
      if (!response.ok) throw new Error(`Failed to fetch jobs: ${response.status}`);
      const body = (await response.json()) as { jobs?: unknown } | null;
      if (this.stopped) return;
      const records = Array.isArray(body?.jobs) ? (body.jobs as JobRecord[]) : [];
      const list = records.map(toQueueJob);
      emitJobEvents(this.deps.bus, this.state.jobs, list, { firstPoll: !this.polledOnce, everSeen: this.everSeen });
      this.polledOnce = true;
      for (const job of list) this.everSeen.add(job.job_id);
      this.set({ jobs: new Map(list.map((j) => [j.job_id, j])), isConnected: true, isConnecting: false, error: null });
    } catch (error) {
      if (this.stopped) return;
      console.error('Error fetching all jobs:', error);
      const message = error instanceof Error && error.message ? error.message : typeof error === 'string' && error ? error : 'Failed to fetch jobs';
      this.set({ isConnected: false, error: message });
    }
  }

  async deleteJob(jobId: string): Promise<boolean> {
    if (this.baseUrl === null) return false;
    try {
      const response = await this.deps.http.request('DELETE', `${this.baseUrl}/api/jobs/${jobIdInPath(jobId)}`, REQUEST_TIMEOUT_MS);
      if (!response.ok) return false;
      const jobs = new Map(this.state.jobs);
      jobs.delete(jobId);
      this.set({ jobs });
      return true;
    } catch (error) {
      console.error('Error deleting job:', error);
      return false;
    }
  }

  async clearAllCompletedJobs(): Promise<boolean> {
    try {
      await this.deps.clearCompletedJobs();
      this.set({ jobs: new Map([...this.state.jobs].filter(([, job]) => isActive(job))) });
      return true;
    } catch (error) {
      console.error('Error clearing completed jobs:', error);
      return false;
    }
  }

  async cancelJob(jobId: string): Promise<boolean> {
    console.log(`Cancelling job ${jobId}...`);
    try {
      const answer = await this.deps.cancelJob(jobId);
      console.log('Cancel job response:', answer);
      await this.pollJobs();
      return true;
    } catch (error) {
      console.error('Failed to cancel job:', error);
      return false;
    }
  }

  clearError(): void {
    this.set({ error: null });
  }
}
