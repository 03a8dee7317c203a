import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { ExcelExportDialog, ExcelImportDialog, excelExportName } from './ExcelDialogs';
import { PathPickerProvider, usePathPicker, type PickerMode } from './PathPicker';
import { typedPathProblem } from './paths';
import { QueuedTransferDialog } from './QueuedTransferDialog';
import { defaultExportTarget, defaultImportTarget, nameFromSource, type TransferKind } from './transferKinds';

let fake: FakeBridge;
let dialogAnswers: Array<string | null>;

beforeEach(() => {
  fake = installFakeBridge();
  dialogAnswers = [];
  fake.handlePlugin('plugin:dialog|open', () => dialogAnswers.shift() ?? null);
  fake.handlePlugin('plugin:dialog|save', () => dialogAnswers.shift() ?? null);
  for (const level of ['log', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

const input = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

describe('default names and targets', () => {
  it.each([
    ['netcdf-import', 'C:\\models\\europe.nc', 'europe'],
    ['netcdf-import', '/data/europe.nc.bak', 'europe.nc.bak'],
    ['csv-import', 'C:\\data\\pypsa_export', 'pypsa_export'],
    ['csv-import', '/data/pypsa_export/', 'pypsa_export'],
  ] as const)('%s from %s is named %s', (kind, source, name) => {
    expect(nameFromSource(kind, source)).toBe(name);
  });

  it.each([
    ['europe', 'C:\\work', 'C:\\models\\europe.nc', 'C:\\work/europe.db'],
    ['europe', 'C:\\work\\', 'C:\\models\\europe.nc', 'C:\\work\\europe.db'],
    ['europe', '/home/me/', '/data/europe.nc', '/home/me/europe.db'],
    // Without the file browser's folder, beside the source rather than wherever the backend runs.
    ['europe', '', '/data/europe.nc', '/data/europe.db'],
    ['grid', '', '/data/csv/grid/', '/data/csv/grid.db'],
  ])('%s in %j from %s goes to %s', (name, currentPath, source, target) => {
    expect(defaultImportTarget(name, currentPath, source)).toBe(target);
  });

  it.each([
    ['netcdf-export', '/m/grid.db', 'Grid', '/m/Grid.nc'],
    ['csv-export', '/m/grid.db', 'Grid', '/m/Grid_csv'],
    ['netcdf-export', '/m/grid.db', 'North/South', '/m/North_South.nc'],
  ] as const)('%s of %s (%s) goes to %s', (kind, dbPath, name, target) => {
    expect(defaultExportTarget(kind as TransferKind, { name, dbPath })).toBe(target);
  });

  it('offers the workbook name with the UTC date', () => {
    expect(excelExportName('My Model', new Date('2025-03-01T23:30:00-05:00'))).toBe('My Model_export_2025-03-02.xlsx');
    expect(excelExportName('My Model', new Date('2025-03-01T12:00:00Z'))).toBe('My Model_export_2025-03-01.xlsx');
  });
});

describe('typed paths (browser mode)', () => {
  it.each([
    ['/home/me/grid.db', 'file', null],
    ['/home/me/exports', 'folder', null],
    ['/', 'folder', null],
    ['', 'file', 'Enter a path'],
    ['grid.db', 'file', 'Enter a full path, starting with "/"'],
    ['C:\\models\\grid.db', 'file', 'Enter a full path, starting with "/"'],
    ['/home/me/', 'file', 'The path must end with a file name'],
    ['/home/me/..', 'file', 'The path must end with a file name'],
    ['/home/me/../etc/x.db', 'file', 'The path must not climb with ".."'],
    [' /home/me/grid.db', 'file', 'The path starts or ends with a blank'],
    ['/home/me/gr\nid.db', 'file', 'The path holds a control character'],
  ] as const)('%j as a %s: %s', (path, kind, problem) => {
    expect(typedPathProblem(path, kind)).toBe(problem);
  });

  function Picker({ onPicked }: { onPicked(path: string | null): void }) {
    const pick = usePathPicker();
    return (
      <button onClick={() => void pick({ kind: 'save', title: 'Save Database As', defaultPath: 'grid.db' }).then(onPicked)}>pick</button>
    );
  }

  function renderPicker(mode?: PickerMode) {
    const onPicked = vi.fn();
    render(
      <PathPickerProvider mode={mode}>
        <Picker onPicked={onPicked} />
      </PathPickerProvider>,
    );
    fireEvent.click(screen.getByText('pick'));
    return onPicked;
  }

  it('in browser mode asks in the page and answers only a path that passes the checks', async () => {
    const onPicked = renderPicker();
    const dialog = await screen.findByTestId('typed-path-dialog');
    expect(dialog.getAttribute('aria-label')).toBe('Save Database As');
    fireEvent.click(screen.getByRole('button', { name: 'Choose' }));
    expect(screen.getByRole('alert').textContent).toBe('Enter a full path, starting with "/"');
    fireEvent.change(screen.getByLabelText('Path'), { target: { value: '/home/me/grid.db' } });
    fireEvent.click(screen.getByRole('button', { name: 'Choose' }));
    await waitFor(() => expect(onPicked).toHaveBeenCalledWith('/home/me/grid.db'));
    expect(screen.queryByTestId('typed-path-dialog')).toBeNull();
    expect(fake.calls('plugin:dialog|save')).toHaveLength(0);
  });

  it('cancelled, it answers nothing; in the window the system dialog answers', async () => {
    const onPicked = renderPicker();
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(onPicked).toHaveBeenCalledWith(null));
    cleanup();
    dialogAnswers.push('/chosen/grid.db');
    const native = renderPicker('native');
    await waitFor(() => expect(native).toHaveBeenCalledWith('/chosen/grid.db'));
    expect(fake.calls('plugin:dialog|save')[0].args.options).toEqual({ title: 'Save Database As', defaultPath: 'grid.db' });
  });
});

function renderTransfer(kind: TransferKind, props: Partial<Parameters<typeof QueuedTransferDialog>[0]> = {}) {
  const onQueued = vi.fn();
  const onClose = vi.fn();
  render(
    <PathPickerProvider mode="native">
      <QueuedTransferDialog kind={kind} isOpen onClose={onClose} onQueued={onQueued} {...props} />
    </PathPickerProvider>,
  );
  return { onQueued, onClose };
}

describe('queued imports', () => {
  it('a chosen NetCDF file names the network and places the database in the current folder; typing a name later leaves the target alone', async () => {
    fake.handle('queue_import_netcdf', () => ({ status: 'pending', job_id: 'j1', message: 'Job queued' }));
    dialogAnswers.push('/data/models/europe.nc');
    const { onQueued, onClose } = renderTransfer('netcdf-import', { currentPath: '/home/me/work' });
    fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    await waitFor(() => expect(input('NetCDF File').value).toBe('/data/models/europe.nc'));
    expect(fake.calls('plugin:dialog|open')[0].args.options).toMatchObject({
      title: 'Select PyPSA NetCDF File',
      filters: [{ name: 'NetCDF Files', extensions: ['nc'] }],
    });
    expect(input('Network Name').value).toBe('europe');
    expect(input('Output Database File').value).toBe('/home/me/work/europe.db');
    fireEvent.change(input('Network Name'), { target: { value: 'Europe 2030' } });
    expect(input('Output Database File').value).toBe('/home/me/work/europe.db');

    vi.useFakeTimers({ toFake: ['setTimeout'] });
    fireEvent.click(screen.getByRole('button', { name: 'Import Network' }));
    await act(async () => {});
    expect(screen.getByTestId('transfer-queued').textContent).toBe(
      'Import job queued successfully! The import will run in the background. Check the logs for progress.',
    );
    expect(fake.calls('queue_import_netcdf')[0].args).toEqual({
      netcdfPath: '/data/models/europe.nc',
      dbPath: '/home/me/work/europe.db',
      networkName: 'Europe 2030',
    });
    expect(onQueued).toHaveBeenCalledWith({ status: 'pending', job_id: 'j1', message: 'Job queued' }, '/home/me/work/europe.db');
    expect(console.log).toHaveBeenCalledWith('🚀 Starting NetCDF import:', expect.anything());
    act(() => vi.advanceTimersByTime(2000));
    expect(onClose).toHaveBeenCalled();
    vi.useRealTimers();
  });

  it('typing the name sets the target from its first letter, and the description goes along when given', async () => {
    fake.handle('queue_import_csv', () => ({ status: 'pending', job_id: 'j1', message: 'Job queued' }));
    dialogAnswers.push('/data/pypsa_export');
    renderTransfer('csv-import', { currentPath: '/home/me' });
    fireEvent.change(input('Network Name'), { target: { value: 'N' } });
    fireEvent.change(input('Network Name'), { target: { value: 'Nordic' } });
    expect(input('Output Database File').value).toBe('/home/me/N.db');
    fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    await waitFor(() => expect(input('CSV Directory').value).toBe('/data/pypsa_export'));
    expect(input('Network Name').value).toBe('Nordic');
    fireEvent.change(screen.getByLabelText('Description (Optional)'), { target: { value: ' four zones ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Import Network' }));
    await screen.findByTestId('transfer-queued');
    expect(fake.calls('queue_import_csv')[0].args).toEqual({
      csvDirectory: '/data/pypsa_export',
      dbPath: '/home/me/N.db',
      networkName: 'Nordic',
      networkDescription: 'four zones',
    });
  });

  it.each([
    ['the command\'s error', () => { throw 'Failed to create job: Backend service is not running'; }, 'Import failed: Failed to create job: Backend service is not running'],
    ['an empty failure', () => { throw ''; }, 'Import failed: Unknown error occurred'],
  ])('a queue command that fails shows %s and the dialog stays open', async (_what, handler, text) => {
    fake.handle('queue_import_netcdf', handler);
    dialogAnswers.push('/data/europe.nc');
    const { onQueued } = renderTransfer('netcdf-import');
    fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    await waitFor(() => expect(input('Output Database File').value).toBe('/data/europe.db'));
    fireEvent.click(screen.getByRole('button', { name: 'Import Network' }));
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect(onQueued).not.toHaveBeenCalled();
    expect((screen.getByRole('button', { name: 'Import Network' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('a target that is not a full path is refused before anything is queued', async () => {
    dialogAnswers.push('/data/europe.nc');
    renderTransfer('netcdf-import');
    fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    await waitFor(() => expect(input('Network Name').value).toBe('europe'));
    fireEvent.change(input('Output Database File'), { target: { value: 'europe.db' } });
    fireEvent.click(screen.getByRole('button', { name: 'Import Network' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Output Database File: Enter a full path, starting with "/"');
    expect(fake.calls('queue_import_netcdf')).toHaveLength(0);
  });
});

describe('queued exports', () => {
  it('lists the open networks it is given; with none it says so', async () => {
    renderTransfer('csv-export');
    expect(screen.getByText('No networks available. Please load a database file first.')).toBeTruthy();
    cleanup();
    renderTransfer('csv-export', { openNetworks: [{ id: 3, name: 'Grid', dbPath: '/m/grid.db', dbName: 'grid' }] });
    expect(screen.getByRole('option', { name: 'Grid (grid)' })).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Select Network'), { target: { value: '/m/grid.db:3' } });
    expect(input('Output Directory').value).toBe('/m/Grid_csv');
  });
});

describe('Excel', () => {
  const networks = [
    { key: '/m/a.db_1', id: 1, name: 'Alpha', dbPath: '/m/a.db', dbName: 'a', created_at: '2025-01-02 10:00:00' },
    { key: '/m/b.db_4', id: 4, name: 'Beta', dbPath: '/m/b.db', dbName: 'b', created_at: '2025-01-03 10:00:00' },
  ];

  function renderImport(networkId = 1) {
    const onComplete = vi.fn();
    render(
      <PathPickerProvider mode="native">
        <ExcelImportDialog isOpen onClose={() => {}} networkId={networkId} networks={networks} onComplete={onComplete} />
      </PathPickerProvider>,
    );
    return onComplete;
  }

  it('updates the first loaded network by default', async () => {
    fake.handle('import_model_from_excel', () => ({ network_id: 1, status: 'completed', job_id: 'x1', message: 'Imported network 1' }));
    dialogAnswers.push('/x/model.xlsx');
    const onComplete = renderImport();
    fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    await waitFor(() => expect(input('Excel File').value).toBe('/x/model.xlsx'));
    expect((screen.getByLabelText('Select Network to Update') as HTMLSelectElement).value).toBe('/m/a.db_1');
    fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    expect((await screen.findByTestId('excel-done')).textContent).toBe('Import completed successfully!Updated network ID: 1');
    expect(fake.calls('import_model_from_excel')[0].args).toEqual({ dbPath: '/m/a.db', excelPath: '/x/model.xlsx', networkId: 1, scenarioId: null });
    expect(onComplete).toHaveBeenCalledWith(1, '/m/a.db');
  });

  it('in the create mode a cancelled save dialog stops the import with its message, and keeps the name', async () => {
    dialogAnswers.push('/x/model.xlsx', null);
    renderImport(0);
    expect((screen.getByLabelText('Create new network') as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    await waitFor(() => expect(input('Excel File').value).toBe('/x/model.xlsx'));
    fireEvent.change(input('Network Name *'), { target: { value: 'My Model' } });
    fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Database path is required for new network creation');
    expect(fake.calls('plugin:dialog|save')[0].args.options).toMatchObject({ defaultPath: 'my_model.db' });
    expect(input('Network Name *').value).toBe('My Model');
    expect(fake.calls('create_network_database')).toHaveLength(0);
  });

  it('in the create mode makes the database, then imports into it', async () => {
    fake.handle('create_network_database', ({ filePath }) => filePath);
    fake.handle('import_model_from_excel', () => ({ network_id: 1, status: 'completed', job_id: 'x1', message: 'Imported network 1' }));
    dialogAnswers.push('/x/model.xlsx', '/x/new.db');
    const onComplete = renderImport(0);
    fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    await waitFor(() => expect(input('Excel File').value).toBe('/x/model.xlsx'));
    fireEvent.change(input('Network Name *'), { target: { value: ' New ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    expect((await screen.findByTestId('excel-done')).textContent).toBe('Import completed successfully!Created network ID: 1');
    expect(fake.calls('create_network_database')[0].args.networkConfig).toEqual({
      name: 'New',
      description: '',
      timeResolutionMinutes: 60,
      startDateTime: '2024-01-01 00:00:00',
      endDateTime: '2024-12-31 23:59:59',
      initializeWithDefaultCarriers: true,
    });
    expect(fake.calls('import_model_from_excel')[0].args).toEqual({
      dbPath: '/x/new.db',
      excelPath: '/x/model.xlsx',
      networkName: 'New',
      networkDescription: '',
      scenarioId: null,
    });
    expect(onComplete).toHaveBeenCalledWith(1, '/x/new.db');
  });

  it('exports the current network to the chosen workbook; a failure shows its own text', async () => {
    fake.handle('export_model_to_excel', () => {
      throw 'Excel export failed: disk full';
    });
    dialogAnswers.push('/x/out.xlsx');
    const onComplete = vi.fn();
    render(
      <PathPickerProvider mode="native">
        <ExcelExportDialog isOpen onClose={() => {}} dbPath="/m/a.db" networkId={1} networkName="Alpha" onComplete={onComplete} />
      </PathPickerProvider>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    await waitFor(() => expect(input('Output File').value).toBe('/x/out.xlsx'));
    fireEvent.click(screen.getByRole('button', { name: 'Export' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Excel export failed: disk full');
    expect(fake.calls('export_model_to_excel')[0].args).toEqual({ dbPath: '/m/a.db', networkId: 1, outputPath: '/x/out.xlsx', scenarioId: null });
    fake.handle('export_model_to_excel', () => ({ network_id: null, status: 'completed', job_id: 'x2', message: 'Exported' }));
    fireEvent.click(screen.getByRole('button', { name: 'Export' }));
    expect((await screen.findByTestId('excel-done')).textContent).toBe('Export completed successfully!');
    expect(onComplete).toHaveBeenCalledTimes(1);
  });
});
