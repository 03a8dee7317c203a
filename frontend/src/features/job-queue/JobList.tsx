// The job list of the bottom area's "jobs" tab. A failed job shows why
// under its name, where the user looks.
import { Ban, CheckCircle2, Trash2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { capitalise } from '@/lib/utils';
import { IconButton } from '@/components/ui';
import { useQueueJobManager } from './QueueJobManagerProvider';
import { badgeColour, dotColour, jobTime, jobTypeLabel } from './status';

export function JobList() {
  const queue = useQueueJobManager();
  const jobs = queue.getAllJobs();
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => setNow(Date.now()), [queue.state]);

  if (jobs.length === 0) {
    return (
      <div data-testid="job-list-empty" className="flex h-full flex-col items-center justify-center gap-1 text-sm text-muted-foreground">
        <CheckCircle2 className="h-6 w-6 opacity-60" aria-hidden />
        <p className="font-medium">No jobs yet</p>
        <p className="text-xs">Job queue is empty</p>
      </div>
    );
  }
  return (
    <div className="h-full overflow-auto">
      <table data-testid="job-list" className="w-full text-sm">
        <thead className="sticky top-0 bg-background text-[11px] uppercase text-muted-foreground">
          <tr className="border-b text-left">
            <th className="w-6" />
            <th className="px-2 py-1 font-medium">Job</th>
            <th className="px-2 py-1 font-medium">Type</th>
            <th className="px-2 py-1 font-medium">Status</th>
            <th className="px-2 py-1 font-medium">Time</th>
            <th className="w-10" />
          </tr>
        </thead>
        <tbody>
          {jobs.map((job) => {
            const active = job.status === 'running' || job.status === 'pending';
            return (
              <tr key={job.job_id} data-job-id={job.job_id} data-status={job.status} className="border-b last:border-0">
                <td className="pl-3">
                  <span className="inline-block h-2 w-2 rounded-full" style={{ background: dotColour(job.status) }} />
                </td>
                <td className="max-w-[280px] px-2 py-1">
                  <div className="truncate" title={job.name}>
                    {job.name}
                  </div>
                  {job.status === 'failed' && job.error && (
                    <div data-testid="job-error" className="line-clamp-3 whitespace-pre-wrap break-words text-xs text-destructive" title={job.error}>
                      {job.error}
                    </div>
                  )}
                </td>
                <td className="px-2 py-1" data-testid="job-type">
                  {jobTypeLabel(job.type)}
                </td>
                <td className="px-2 py-1">
                  <span
                    className="rounded-full px-2 py-0.5 text-xs font-medium"
                    style={{ color: badgeColour(job.status), background: `${badgeColour(job.status)}15` }}
                  >
                    {capitalise(job.status)}
                  </span>
                </td>
                <td className="px-2 py-1 font-mono text-xs">{jobTime(job, now)}</td>
                <td className="px-2 py-1">
                  {active ? (
                    <IconButton
                      label="Cancel job"
                      onClick={() => queue.cancelJob(job.job_id).then((ok) => ok || console.error('Failed to cancel job'))}
                    >
                      <Ban />
                    </IconButton>
                  ) : (
                    <IconButton
                      label="Delete job"
                      onClick={() => queue.deleteJob(job.job_id).then((ok) => ok || console.error('Failed to delete job'))}
                    >
                      <Trash2 />
                    </IconButton>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
