import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BackendHttp } from '@/bridge';
import { EventBus } from '@/events';
import { JobList } from './JobList';
import { QueueJobManagerProvider } from './QueueJobManagerProvider';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

/** The job list over a backend that answers its health check and lists these job records. */
function renderJobs(records: Array<Record<string, unknown>>) {
  for (const level of ['log', 'error', 'warn'] as const) vi.spyOn(console, level).mockImplementation(() => {});
  const http: BackendHttp = {
    request: async (_method, url) => ({ ok: true, status: 200, json: async () => (url.endsWith('/api/jobs') ? { jobs: records } : {}) }),
  };
  render(
    <QueueJobManagerProvider
      deps={{ bus: new EventBus(), http, getBaseUrl: async () => 'http://127.0.0.1:8000', cancelJob: async () => null, clearCompletedJobs: async () => null }}
    >
      <JobList />
    </QueueJobManagerProvider>,
  );
}

const record = (job_id: string, status: string, error: string | null) => ({
  job_id,
  type: 'import',
  name: `Import NetCDF: ${job_id}`,
  status,
  progress: 0,
  message: null,
  created_at: 1_700_000_000,
  error,
});

describe('the job list', () => {
  it("shows a failed job's error in its row, and no error line for the others", async () => {
    const reason = "Failed to read /data/europe.nc: NetCDF: Unknown file format\nThe file is not a NetCDF file";
    renderJobs([record('a', 'failed', reason), record('b', 'completed', null), record('c', 'failed', null), record('d', 'running', null)]);
    await waitFor(() => expect(document.querySelectorAll('[data-job-id]')).toHaveLength(4));
    const errors = screen.getAllByTestId('job-error');
    expect(errors).toHaveLength(1);
    expect(errors[0].textContent).toBe(reason);
    expect(errors[0].closest('[data-job-id]')?.getAttribute('data-job-id')).toBe('a');
    expect(errors[0].getAttribute('title')).toBe(reason);
  });
});
