// The status bar's job indicator.
import { useEffect, useState } from 'react';
import { useQueueJobManager } from './QueueJobManagerProvider';
import { indicatorView } from './status';

export interface JobStatusIndicatorProps {
  /** The bottom area is shown on its "jobs" tab. */
  jobsShown: boolean;
  onToggle(): void;
}

export function JobStatusIndicator({ jobsShown, onToggle }: JobStatusIndicatorProps) {
  const queue = useQueueJobManager();
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => setNow(Date.now()), [queue.state]);
  const view = indicatorView(queue.state, queue.getCurrentJob(), queue.getLastJob(), now);
  const title = view.clickable ? (jobsShown ? 'Click to close job queue' : 'Click to open job queue') : undefined;
  return (
    <button
      type="button"
      data-testid="job-indicator"
      disabled={!view.clickable}
      title={title}
      onClick={view.clickable ? onToggle : undefined}
      className="flex items-center gap-1.5 text-xs enabled:hover:opacity-80 disabled:cursor-default"
    >
      <span
        className={view.pulsing ? 'inline-block h-2 w-2 rounded-full animate-[pulse-dot_2s_ease-in-out_infinite]' : 'inline-block h-2 w-2 rounded-full'}
        style={{ background: view.colour }}
      />
      <span>{view.text}</span>
    </button>
  );
}
