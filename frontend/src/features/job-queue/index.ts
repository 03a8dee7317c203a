// The job queue and its views in the layout (job list, status-bar indicator).
export { QueueJobManagerProvider, useQueueJobManager, defaultJobQueueDeps, type QueueJobManager } from './QueueJobManagerProvider';
export { JobList } from './JobList';
export { JobStatusIndicator } from './JobStatusIndicator';
export { JobQueueEngine, POLL_INTERVAL_MS, emitJobEvents, type JobQueueDeps, type QueueState } from './engine';
export type { JobStatus, QueueJob } from '@/events';
