// The file browser follows the application to a database that a finished
// import job names in its message ("… saved to /path/net.db"), as the job
// list reports the job's completion.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { eventBus, type QueueJob } from '@/events';
import { emitJobEvents } from '@/features/job-queue';
import { DirectoryWidget } from './DirectoryWidget';

let fake: FakeBridge;

beforeEach(() => {
  fake = installFakeBridge();
  fake.handle('get_user_setting', () => '/home/ana');
  fake.handle('set_user_setting', () => null);
  fake.handle('read_directory', () => []);
  for (const level of ['log', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

const job = (type: string, status: QueueJob['status'], message: string | null): QueueJob => ({
  job_id: 'j1',
  type,
  name: 'Import NetCDF: Europe',
  status,
  progress: status === 'completed' ? 100 : 40,
  message,
  created_at: 1,
  error: null,
});

describe('following a finished import', () => {
  it.each([
    { what: 'an import saved to a new database', type: 'import', message: 'Imported 12 buses; saved to /data/imports/europe.db', folder: '/data/imports' },
    { what: '"created at", in any case', type: 'import', message: 'Network CREATED AT /srv/models/north.db.', folder: '/srv/models' },
    { what: '"output:" without a blank', type: 'import', message: 'output:/tmp/out/x.db', folder: '/tmp/out' },
    { what: 'a message naming no database', type: 'import', message: 'Imported 12 buses', folder: '/home/ana' },
    { what: 'a file that is not a database', type: 'import', message: 'saved to /data/imports/europe.dbx', folder: '/home/ana' },
    { what: 'a finished job of another kind', type: 'time_axis_modification', message: 'saved to /data/axis/copy.db', folder: '/home/ana' },
  ])('$what: the browser shows $folder', async ({ type, message, folder }) => {
    render(
      <QueryClientProvider client={new QueryClient()}>
        <DirectoryWidget />
      </QueryClientProvider>,
    );
    await waitFor(() => expect(screen.getByTestId('current-folder').textContent).toBe('/home/ana'));
    const running = job(type, 'running', 'Writing the network');
    act(() =>
      emitJobEvents(eventBus, new Map([[running.job_id, running]]), [job(type, 'completed', message)], { firstPoll: false, everSeen: new Set(['j1']) }),
    );
    // The bus answers at once: what the footer shows after the event is where the browser stays.
    expect(screen.getByTestId('current-folder').textContent).toBe(folder);
    await waitFor(() => expect(fake.calls('read_directory').map((c) => c.args.path)).toContain(folder));
  });
});
