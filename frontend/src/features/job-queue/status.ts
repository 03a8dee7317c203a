// Colours and texts of job statuses (the job list and the status bar's indicator).
import type { JobStatus, QueueJob } from '@/events';
import { capitalise } from '@/lib/utils';

/** The 8 px dot of the job list and the indicator. */
export function dotColour(status: string): string {
  switch (status) {
    case 'running':
      return '#f59e0b';
    case 'failed':
      return '#ef4444';
    case 'cancelled':
      return '#9ca3af';
    default:
      return '#22c55e';
  }
}

/** The status badge's colour in the job list. */
export function badgeColour(status: string): string {
  switch (status) {
    case 'completed':
      return '#22c55e';
    case 'running':
      return '#f59e0b';
    case 'failed':
      return '#ef4444';
    case 'cancelled':
      return '#9ca3af';
    default:
      return '#6b7280';
  }
}

/** The job list's Type column: the job's type in words, with a capital first letter ("Time axis modification"). */
export function jobTypeLabel(type: string): string {
  return capitalise(type.replaceAll('_', ' '));
}

const isFinished = (status: JobStatus) => status === 'completed' || status === 'failed' || status === 'cancelled';

function span(ms: number): string {
  const s = Math.floor(ms / 1000);
  if (s < 60) return `${s}s`;
  return `${Math.floor(s / 60)}m ${s % 60}s`;
}

/** The job list's time column. */
export function jobTime(job: QueueJob, now: number): string {
  if (!isFinished(job.status)) return span(Math.max(0, now - job.created_at));
  if (job.completed_at === undefined || job.completed_at < job.created_at) return '-';
  const took = job.completed_at - job.created_at;
  return took < 1000 ? `${Math.floor(took)}ms` : span(took);
}

export interface IndicatorView {
  colour: string;
  text: string;
  pulsing: boolean;
  clickable: boolean;
}

/** What the status bar's job indicator shows. */
export function indicatorView(
  queue: { isConnected: boolean; isConnecting: boolean },
  current: QueueJob | null,
  last: QueueJob | null,
  now: number,
): IndicatorView {
  if (!queue.isConnected) {
    return { colour: '#9ca3af', text: queue.isConnecting ? 'Starting...' : 'Disconnected', pulsing: false, clickable: false };
  }
  if (current) {
    const running = current.status === 'running';
    return { colour: dotColour(current.status), text: running ? 'Running' : 'Processing', pulsing: running, clickable: true };
  }
  if (last && isFinished(last.status) && now - (last.completed_at ?? last.created_at) < 3000) {
    return {
      colour: dotColour(last.status),
      text: last.status === 'completed' ? 'Completed' : 'Failed',
      pulsing: false,
      clickable: true,
    };
  }
  return { colour: '#22c55e', text: 'Ready', pulsing: false, clickable: true };
}
