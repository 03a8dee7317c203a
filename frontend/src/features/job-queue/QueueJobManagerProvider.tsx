// The job queue's provider and hook: one engine per provider,
// started when it mounts and stopped when it unmounts.
import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import { backendHttp, command } from '@/bridge';
import { eventBus, type QueueJob } from '@/events';
import { currentJob, initialQueueState, isActive, JobQueueEngine, newestFirst, type JobQueueDeps, type QueueState } from './engine';

export interface QueueJobManager {
  state: QueueState;
  getCurrentJob(): QueueJob | null;
  getActiveJobs(): QueueJob[];
  getAllJobs(): QueueJob[];
  getLastJob(): QueueJob | null;
  clearError(): void;
  deleteJob(jobId: string): Promise<boolean>;
  clearAllCompletedJobs(): Promise<boolean>;
  cancelJob(jobId: string): Promise<boolean>;
  pollJobs(): Promise<void>;
}

export const defaultJobQueueDeps: JobQueueDeps = {
  bus: eventBus,
  http: backendHttp,
  getBaseUrl: () => command('get_backend_base_url'),
  cancelJob: (jobId) => command('cancel_job', { jobId }),
  clearCompletedJobs: () => command('queue_clear_completed_jobs'),
};

const QueueContext = createContext<QueueJobManager | null>(null);
const noEngine = { subscribe: () => () => {}, getState: () => initialQueueState };

export function QueueJobManagerProvider({ children, deps = defaultJobQueueDeps }: { children: ReactNode; deps?: JobQueueDeps }) {
  const [engine, setEngine] = useState<JobQueueEngine | null>(null);
  useEffect(() => {
    const next = new JobQueueEngine(deps);
    setEngine(next);
    next.start();
    return () => next.stop();
  }, [deps]);

  const source = engine ?? noEngine;
  const state = useSyncExternalStore(
    (onChange) => source.subscribe(onChange),
    () => source.getState(),
  );

  const value = useMemo<QueueJobManager>(() => {
    const all = () => newestFirst(state.jobs.values());
    return {
      state,
      getCurrentJob: () => currentJob(state.jobs.values()),
      getActiveJobs: () => all().filter(isActive),
      getAllJobs: all,
      getLastJob: () => all()[0] ?? null,
      clearError: () => engine?.clearError(),
      deleteJob: (id) => engine?.deleteJob(id) ?? Promise.resolve(false),
      clearAllCompletedJobs: () => engine?.clearAllCompletedJobs() ?? Promise.resolve(false),
      cancelJob: (id) => engine?.cancelJob(id) ?? Promise.resolve(false),
      pollJobs: () => engine?.pollJobs() ?? Promise.resolve(),
    };
  }, [state, engine]);

  return <QueueContext.Provider value={value}>{children}</QueueContext.Provider>;
}

export function useQueueJobManager(): QueueJobManager {
  const value = useContext(QueueContext);
  if (!value) throw new Error('useQueueJobManager must be used within a QueueJobManagerProvider');
  return value;
}
