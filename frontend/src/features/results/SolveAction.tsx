// Solving the current network from the results view: the solve is queued
// as a backend job, which the job list follows; this button shows how the
// job it queued is doing. The view reads the new results when the job
// completes (the job queue's "network-modified").
import { Loader2, Play } from 'lucide-react';
import { useEffect, useState } from 'react';
import { command, errorMessage, type Id } from '@/bridge';
import { Button } from '@/components/ui';
import { useQueueJobManager } from '@/features/job-queue';

export interface SolveTarget {
  dbPath: string;
  networkId: Id;
  networkName: string;
  scenarioId: Id | null;
  solverName: string | null;
}

export function SolveAction({ target }: { target: SolveTarget | null }) {
  const queue = useQueueJobManager();
  const [jobId, setJobId] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const job = jobId ? (queue.state.jobs.get(jobId) ?? null) : null;
  // Once the job list has shown the job, its leaving the list (cleared) ends the wait too.
  const [seen, setSeen] = useState(false);
  useEffect(() => {
    if (job) setSeen(true);
  }, [job]);
  const running = submitting || (jobId !== null && (job ? job.status === 'pending' || job.status === 'running' : !seen));

  const solve = async () => {
    if (!target) return;
    setSubmitting(true);
    setFailure(null);
    setSeen(false);
    try {
      const answer = await command('queue_solve_network', target);
      setJobId(answer.job_id);
      void queue.pollJobs();
    } catch (error) {
      setFailure(errorMessage(error));
    } finally {
      setSubmitting(false);
    }
  };

  let status: string | null = null;
  if (failure) status = failure;
  else if (job?.status === 'failed') status = `Solve failed: ${job.error ?? job.message ?? 'unknown error'}`;
  else if (job?.status === 'cancelled') status = 'Solve cancelled';
  else if (running) status = job?.status === 'running' ? `Solving… ${Math.round(job.progress)}%` : 'Solve queued…';

  return (
    <div className="flex items-center gap-2">
      {status && (
        <span data-testid="solve-status" className={failure || job?.status === 'failed' ? 'text-xs text-red-600' : 'text-xs text-muted-foreground'}>
          {status}
        </span>
      )}
      <Button size="sm" onClick={() => void solve()} disabled={!target || running} data-testid="solve-network">
        {running ? <Loader2 className="animate-spin" /> : <Play />}
        Solve Network
      </Button>
    </div>
  );
}
