// The job queue (Part 7.110) and its views of Part 7.106.
export { QueueJobManagerProvider, useQueueJobManager, defaultJobQueueDeps, type QueueJobManager } from './QueueJobManagerProvider';
export { JobList } from './JobList';
export { JobStatusIndicator } from './JobStatusIndicator';
export { JobQueueEngine, POLL_INTERVAL_MS, type JobQueueDeps, type QueueState } from './engine';
export type { JobStatus, QueueJob } from '@/events';
