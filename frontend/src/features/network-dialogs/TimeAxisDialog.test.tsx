import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import type { TimeAxisEditRequest } from '@/events';
import { PathPickerProvider } from '@/features/transfer-dialogs';
import { defaultOutputPath, initialTimeAxisForm, TimeAxisDialog } from './TimeAxisDialog';

let fake: FakeBridge;
let alerts: string[];

const GRID: TimeAxisEditRequest = {
  networkKey: '/m/grid.db:1',
  dbPath: '/m/grid.db',
  networkId: 1,
  networkName: 'Grid',
  currentTimeAxis: { start: '2024-01-01 00:00:00', end: '2024-12-31 23:00:00', resolution: 'PT1H' },
};

beforeEach(() => {
  fake = installFakeBridge();
  alerts = [];
  vi.spyOn(window, 'alert').mockImplementation((text) => void alerts.push(String(text)));
  for (const level of ['log', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

function renderDialog(data: TimeAxisEditRequest | null = GRID) {
  const onClose = vi.fn();
  render(
    <PathPickerProvider mode="native">
      <TimeAxisDialog isOpen onClose={onClose} networkData={data} />
    </PathPickerProvider>,
  );
  return onClose;
}

const input = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

describe('TimeAxisDialog', () => {
  it('opens with the stored axis exactly as stored, and the name and file beside the network', () => {
    renderDialog();
    expect(screen.getByRole('dialog', { name: 'Edit Time Axis - Grid' })).toBeTruthy();
    expect(input('Start Date & Time date').value).toBe('2024-01-01');
    expect(input('Start Date & Time time').value).toBe('00:00:00');
    expect(input('End Date & Time date').value).toBe('2024-12-31');
    expect(input('End Date & Time time').value).toBe('23:00:00');
    expect(input('Resolution value').value).toBe('1');
    expect((screen.getByLabelText('Resolution unit') as HTMLSelectElement).value).toBe('hours');
    expect(input('New Network Name *').value).toBe('Grid_modified');
    expect(input('Output File Location *').value).toBe('/m/Grid_modified.db');
    expect(screen.getByTestId('period-preview').textContent).toBe('8783 periods');
  });

  it.each([
    ['C:\\models\\grid.db', 'Grid', 'C:\\models\\Grid_modified.db'],
    ['/m/grid.db', 'Grid', '/m/Grid_modified.db'],
    ['grid.db', 'Grid', 'Grid_modified.db'],
  ])('the default output of %s lies in its folder', (dbPath, name, output) => {
    expect(defaultOutputPath(dbPath, name)).toBe(output);
  });

  it('without a stored axis opens today to a year on, at one hour', () => {
    const now = Date.UTC(2025, 2, 1, 23, 30);
    const form = initialTimeAxisForm({ ...GRID, currentTimeAxis: { start: null, end: null, resolution: null } }, now);
    expect(form).toMatchObject({ startDate: '2025-03-01', startTime: '00:00:00', endDate: '2026-03-01', endTime: '23:59:59', resolutionValue: '1', resolutionUnit: 'hours' });
  });

  it('shows "Invalid input" while a date or the resolution is empty', () => {
    renderDialog();
    fireEvent.change(input('Resolution value'), { target: { value: '' } });
    expect(screen.getByTestId('period-preview').textContent).toBe('Invalid input');
  });

  it.each([
    ['an end not after the start', { 'End Date & Time date': '2023-12-31' }, 'End time must be after start time'],
    ['a time that is not one', { 'Start Date & Time time': '7am' }, 'Start date or time is not valid (YYYY-MM-DD, HH:MM:SS)'],
    ['an output that is the network\'s own file', { 'Output File Location *': '/m/grid.db' }, "The new database must be another file than the network's own"],
    ['an output that climbs out of its folder', { 'Output File Location *': '../grid2.db' }, 'Output File Location: The path must not climb with ".."'],
  ])('refuses %s with an alert and queues nothing', (_what, changes, alert) => {
    renderDialog();
    for (const [label, value] of Object.entries(changes)) fireEvent.change(input(label), { target: { value } });
    fireEvent.click(screen.getByRole('button', { name: 'Create Modified Network' }));
    expect(alerts).toEqual([alert]);
    expect(fake.calls('queue_time_axis_modification')).toHaveLength(0);
  });

  it('keeps the button disabled while a required field is empty', () => {
    renderDialog();
    fireEvent.change(input('New Network Name *'), { target: { value: ' ' } });
    expect((screen.getByRole('button', { name: 'Create Modified Network' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('a failed queue says so in an alert and the dialog stays open', async () => {
    fake.handle('queue_time_axis_modification', () => {
      throw 'Failed to create job: connection refused';
    });
    const onClose = renderDialog();
    fireEvent.click(screen.getByRole('button', { name: 'Create Modified Network' }));
    await waitFor(() => expect(alerts).toEqual(['Failed to start time axis modification: Failed to create job: connection refused']));
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Create Modified Network' })).toBeTruthy();
  });

  it('Browse offers the output field in the save dialog and takes the chosen path', async () => {
    fake.handlePlugin('plugin:dialog|save', () => '/elsewhere/grid_3h.db');
    renderDialog();
    fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    await waitFor(() => expect(input('Output File Location *').value).toBe('/elsewhere/grid_3h.db'));
    expect(fake.calls('plugin:dialog|save')[0].args.options).toEqual({
      title: 'Save Modified Network As',
      defaultPath: '/m/Grid_modified.db',
      filters: [{ name: 'Database Files', extensions: ['db'] }],
    });
  });

  it.each([
    ['a bare name, beside the network', 'grid_3h.db', '/m/grid_3h.db'],
    ['a full path, as typed', '/elsewhere/grid_3h.db', '/elsewhere/grid_3h.db'],
  ])('writes %s', async (_what, typed, target) => {
    fake.handle('queue_time_axis_modification', () => ({ status: 'pending', job_id: 'j1', message: 'queued' }));
    renderDialog();
    fireEvent.change(input('Output File Location *'), { target: { value: typed } });
    fireEvent.click(screen.getByRole('button', { name: 'Create Modified Network' }));
    await waitFor(() => expect(fake.calls('queue_time_axis_modification')).toHaveLength(1));
    expect(fake.calls('queue_time_axis_modification')[0].args.targetDbPath).toBe(target);
    expect(alerts).toEqual([]);
  });

  it('renders nothing without network data', () => {
    renderDialog(null);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
