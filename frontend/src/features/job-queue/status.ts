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

// The queue commands name transfers by their format ("Export CSV: Grid",
// "Import Excel"); the job's type alone says only import or export.
const TRANSFER_FORMATS: [prefix: string, format: string][] = [
  ['NetCDF', 'NetCDF'],
  ['PyPSA CSV', 'CSV'],
  ['CSV', 'CSV'],
  ['Excel', 'Excel'],
];

function transferFormat(type: 'import' | 'export', name: string): string | undefined {
  // The direct NetCDF import names its job "Importing " and the network.
  if (type === 'import' && name.startsWith('Importing ')) return 'NetCDF';
  const verb = type === 'import' ? 'Import ' : 'Export ';
  if (!name.startsWith(verb)) return undefined;
  const rest = name.slice(verb.length);
  return TRANSFER_FORMATS.find(([prefix]) => rest === prefix || rest.startsWith(`${prefix}:`))?.[1];
}

/** The job list's plain name for a job's kind: its type in words, and for a transfer the format its name gives. */
export function jobTypeLabel(type: string, name: string): string {
  if (type === 'time_axis_modification') return 'Time axis change';
  if (type === 'import' || type === 'export') {
    const format = transferFormat(type, name);
    return format ? `${format} ${type}` : capitalise(type);
  }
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
