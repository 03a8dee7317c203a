import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { dispatchWindowEvent, eventBus, onWindowEvent } from '@/events';
import { PathPickerProvider } from '@/features/transfer-dialogs';
import { AppProviders } from '../App';
import { NetworkDialogs } from './NetworkDialogs';

let fake: FakeBridge;
let saveAnswers: Array<string | null>;

beforeEach(() => {
  fake = installFakeBridge();
  saveAnswers = [];
  fake.handlePlugin('plugin:dialog|save', () => saveAnswers.shift() ?? null);
  fake.handle('list_networks', () => []);
  for (const level of ['log', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

function renderDialogs(onShowJobs = vi.fn()) {
  render(
    <AppProviders>
      <PathPickerProvider mode="native">
        <NetworkDialogs onShowJobs={onShowJobs} />
      </PathPickerProvider>
    </AppProviders>,
  );
  return onShowJobs;
}

function typeIn(label: string | RegExp, value: string) {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
}

describe('network creation through the layout', () => {
  it('asks where to save under the name made file-safe, creates the file and opens it', async () => {
    renderDialogs();
    saveAnswers.push('/models/my_network.db');
    fake.handle('create_network_database', ({ filePath }) => filePath);
    const created: unknown[] = [];
    const stops = [
      eventBus.on('file-created', (e) => created.push(['file-created', e.payload])),
      eventBus.on('database-opened', (e) => created.push(['database-opened', e.payload])),
      onWindowEvent('file-selected', (d) => created.push(['file-selected', d])),
    ];
    act(() => dispatchWindowEvent('create-network-requested'));
    typeIn('Network Name *', 'My  Network');
    expect(screen.getByTestId('period-preview').textContent).toBe('8760 periods');
    fireEvent.click(screen.getByRole('button', { name: 'Create Network' }));
    await waitFor(() => expect(screen.queryByTestId('create-network-modal')).toBeNull());
    stops.forEach((stop) => stop());

    expect(fake.calls('plugin:dialog|save')[0].args.options).toMatchObject({ defaultPath: 'my_network.db' });
    const year = new Date().getFullYear();
    expect(fake.calls('create_network_database')[0].args).toEqual({
      filePath: '/models/my_network.db',
      networkConfig: {
        name: 'My  Network',
        description: '',
        timeResolutionMinutes: 60,
        startDateTime: `${year}-01-01 00:00:00`,
        endDateTime: `${year}-12-31 23:59:59`,
        initializeWithDefaultCarriers: true,
      },
    });
    expect(created).toEqual([
      ['file-created', { filePath: '/models/my_network.db' }],
      ['database-opened', { dbPath: '/models/my_network.db' }],
      ['file-selected', { filePath: '/models/my_network.db' }],
    ]);
    // Opened again, the form is back to its defaults.
    act(() => dispatchWindowEvent('create-network-requested'));
    expect((screen.getByLabelText('Network Name *') as HTMLInputElement).value).toBe('');
  });

  it('a cancelled save dialog keeps what the user typed; a failed creation shows its error and keeps it too', async () => {
    renderDialogs();
    act(() => dispatchWindowEvent('create-network-requested'));
    typeIn('Network Name *', 'Nordic');
    typeIn('Description', 'Four zones');
    typeIn('Resolution value', '30');
    fireEvent.change(screen.getByLabelText('Resolution unit'), { target: { value: 'minutes' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create Network' }));
    await waitFor(() => expect(fake.calls('plugin:dialog|save')).toHaveLength(1));
    await screen.findByRole('button', { name: 'Create Network' });
    expect((screen.getByLabelText('Network Name *') as HTMLInputElement).value).toBe('Nordic');
    expect((screen.getByLabelText('Description') as HTMLTextAreaElement).value).toBe('Four zones');
    expect((screen.getByLabelText('Resolution value') as HTMLInputElement).value).toBe('30');
    expect((screen.getByLabelText('Resolution unit') as HTMLSelectElement).value).toBe('minutes');
    expect(fake.calls('create_network_database')).toHaveLength(0);

    saveAnswers.push('/read-only/nordic.db');
    fake.handle('create_network_database', () => {
      throw 'Failed to create directory: Permission denied';
    });
    fireEvent.click(screen.getByRole('button', { name: 'Create Network' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Failed to create network: Failed to create directory: Permission denied');
    expect((screen.getByLabelText('Network Name *') as HTMLInputElement).value).toBe('Nordic');
    expect(console.error).toHaveBeenCalledWith('❌ Failed to create network database:', 'Failed to create directory: Permission denied');
  });

  it('shows the busy view while creating, with no way to close it', async () => {
    renderDialogs();
    let finish: (path: string) => void = () => {};
    saveAnswers.push('/models/grid.db');
    fake.handle('create_network_database', () => new Promise<string>((resolve) => (finish = resolve)));
    act(() => dispatchWindowEvent('create-network-requested'));
    typeIn('Network Name *', 'Grid');
    fireEvent.click(screen.getByRole('button', { name: 'Create Network' }));
    expect(await screen.findByText('Creating network "Grid"...')).toBeTruthy();
    expect(screen.getByRole('dialog', { name: 'Creating Network' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Close' })).toBeNull();
    fireEvent.click(screen.getByTestId('create-network-modal-overlay'));
    expect(screen.getByText('Creating network "Grid"...')).toBeTruthy();
    await act(async () => finish('/models/grid.db'));
    await waitFor(() => expect(screen.queryByTestId('create-network-modal')).toBeNull());
  });

  it('keeps Create Network disabled while the form cannot make a network, and says why', () => {
    renderDialogs();
    act(() => dispatchWindowEvent('create-network-requested'));
    const create = screen.getByRole('button', { name: 'Create Network' }) as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    typeIn('Network Name *', 'Grid');
    expect(create.disabled).toBe(false);
    typeIn('End Date date', `${new Date().getFullYear() - 1}-12-31`);
    expect(screen.getByTestId('period-preview').textContent).toBe('Invalid: End time must be after start time');
    expect(create.disabled).toBe(true);
  });
});

describe('queued jobs show the job list', () => {
  it('an export says its job was queued, never that it finished, and shows the job list', async () => {
    const onShowJobs = renderDialogs();
    fake.handle('queue_export_netcdf', () => ({ status: 'pending', job_id: 'j1', message: 'Job queued' }));
    // The dialog lists the networks the network manager holds open.
    fake.handle('list_networks', () => [
      { id: 1, name: 'Grid', description: null, created_at: '', updated_at: '', time_resolution: 'PT1H', start_time: null, end_time: null, unmet_load_active: false },
    ]);
    fake.handle('list_components', () => []);
    fake.handle('list_scenarios', () => []);
    act(() => dispatchWindowEvent('file-selected', { filePath: '/m/grid.db' }));
    act(() => dispatchWindowEvent('netcdf-export-requested'));
    await screen.findByRole('option', { name: 'Grid (grid)' });
    fireEvent.change(screen.getByLabelText('Select Network'), { target: { value: '/m/grid.db:1' } });
    expect((screen.getByLabelText('Output NetCDF File') as HTMLInputElement).value).toBe('/m/Grid.nc');
    fireEvent.click(screen.getByRole('button', { name: 'Export Network' }));
    const queued = await screen.findByTestId('transfer-queued');
    expect(queued.textContent).toBe('Export job queued: the network will be written to /m/Grid.nc. Follow its progress in the job list.');
    expect(queued.textContent).not.toMatch(/exported successfully/);
    expect(onShowJobs).toHaveBeenCalledTimes(1);
    expect(fake.calls('queue_export_netcdf')[0].args).toEqual({ dbPath: '/m/grid.db', networkId: 1, networkName: 'Grid', outputPath: '/m/Grid.nc' });
    expect(screen.getByRole('button', { name: 'Close' })).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Export Network' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('the time-axis change says its job was queued and shows the job list', async () => {
    const onShowJobs = renderDialogs();
    fake.handle('queue_time_axis_modification', () => ({ status: 'pending', job_id: 'j2', message: 'Job queued' }));
    act(() =>
      dispatchWindowEvent('time-axis-edit-requested', {
        networkKey: '/m/grid.db:1',
        dbPath: '/m/grid.db',
        networkId: 1,
        networkName: 'Grid',
        currentTimeAxis: { start: '2024-01-01 00:00:00', end: '2024-12-31 23:00:00', resolution: 'PT1H' },
      }),
    );
    typeIn('Resolution value', '3');
    fireEvent.click(screen.getByRole('button', { name: 'Create Modified Network' }));
    expect((await screen.findByRole('status')).textContent).toBe(
      'Time-axis job queued: "Grid_modified" will be written to /m/Grid_modified.db. Follow its progress in the job list.',
    );
    expect(onShowJobs).toHaveBeenCalledTimes(1);
    expect(fake.calls('queue_time_axis_modification')[0].args).toEqual({
      sourceDbPath: '/m/grid.db',
      targetDbPath: '/m/Grid_modified.db',
      networkId: 1,
      networkName: 'Grid_modified',
      newStart: '2024-01-01T00:00:00.000Z',
      newEnd: '2024-12-31T23:00:00.000Z',
      newResolutionMinutes: 180,
      convertTimeseries: true,
    });
  });
});
