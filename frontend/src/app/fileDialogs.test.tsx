// Every view that saves or opens a file, in browser mode and in the window:
// in browser mode a save is a download and an open asks the page's own path
// dialog, never a native dialog; in the window the native dialogs answer.
import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, renderHook, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { exportChartCsv, exportChartPng } from '@/components/ui/chart-export';
import { onWindowEvent } from '@/events';
import { DirectoryWidget } from '@/features/file-browser';
import { createNetworkFile } from '@/features/network-dialogs';
import { NetworkTreePanel } from '@/features/network-tree';
import { saveCsvText } from '@/features/timeseries-editor';
import { ExcelExportDialog, PathPickerProvider, QueuedTransferDialog, usePathPicker, type PathRequest } from '@/features/transfer-dialogs';
import { createQueryClient } from '@/lib/query';
import { renderWithNetwork } from '@/test/network';
import { useOpenDatabase } from './layout/useOpenDatabase';

vi.mock('html-to-image', () => ({ toPng: async () => 'data:image/png;base64,iVBORw0KGgo=' }));

const NATIVE_DIALOG_COMMANDS = ['save_file_dialog', 'save_csv_file_dialog', 'save_png_file_dialog', 'open_file_dialog', 'select_folder'];
const DIALOG_PLUGIN = /^plugin:dialog\|(open|save)$/;

let fake: FakeBridge;
let downloads: string[];

function install(kind: 'http' | 'webkit') {
  fake = installFakeBridge({ kind });
  fake.handlePlugin('plugin:dialog|open', () => '/chosen/by/system');
  fake.handlePlugin('plugin:dialog|save', () => '/chosen/by/system.out');
  fake.handle('write_text_file', () => null);
  fake.handle('write_binary_file', () => null);
  fake.handle('import_geojson_file', () => 1);
  fake.handle('list_geojson_entries', () => []);
  fake.handle('list_components', () => []);
  fake.handle('get_user_setting', () => '/home/me/models');
  fake.handle('set_user_setting', () => null);
  fake.handle('read_directory', () => []);
  fake.handle('create_network_database', ({ filePath }) => filePath);
}

beforeEach(() => {
  downloads = [];
  URL.createObjectURL = vi.fn(() => 'blob:file');
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    downloads.push(this.download);
  });
  for (const level of ['log', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

function withPicker(ui: React.ReactNode) {
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <PathPickerProvider>{ui}</PathPickerProvider>
    </QueryClientProvider>,
  );
}

function CreateNetworkButton() {
  const pick = usePathPicker();
  const config = {
    name: 'My Test Year',
    description: '',
    timeResolutionMinutes: 60,
    startDateTime: '2024-01-01 00:00:00',
    endDateTime: '2024-12-31 23:59:59',
    initializeWithDefaultCarriers: true,
  };
  return <button onClick={() => void createNetworkFile(pick, config)}>create</button>;
}

interface Caller {
  caller: string;
  /** A save writes a file; an open (or a save that only asks for a path) asks for one. */
  does: 'save' | 'ask';
  /** Starts the save or the open. */
  start(): Promise<void>;
  /** For a save: the download's name in browser mode. */
  fileName?: string;
}

const CALLERS: Caller[] = [
  {
    caller: "a chart's Export PNG (Chart Gallery, Data Explorer, result charts)",
    does: 'save',
    fileName: 'cost.png',
    start: () => exportChartPng(document.createElement('div'), 'cost'),
  },
  { caller: "a chart's Export CSV", does: 'save', fileName: 'cost.csv', start: () => exportChartCsv(true, () => 'a,b\n1,2', 'cost') },
  {
    caller: "the timeseries editor's Export CSV",
    does: 'save',
    fileName: 'G_p_max_pu_timeseries.csv',
    start: async () => void (await saveCsvText('G_p_max_pu_timeseries.csv', 'timestamp,value\n')),
  },
  {
    caller: 'Open Database…',
    does: 'ask',
    start: async () => {
      withPicker(null);
      const { result } = renderHook(() => useOpenDatabase());
      void result.current();
    },
  },
  {
    caller: "the Directory panel's Open folder",
    does: 'ask',
    start: async () => {
      withPicker(<DirectoryWidget />);
      fireEvent.click(await screen.findByRole('button', { name: 'Open folder' }));
    },
  },
  {
    caller: "the GeoJSON import's Browse (the network tree's Add GeoJSON Layer)",
    does: 'ask',
    start: async () => {
      await renderWithNetwork(
        fake,
        <PathPickerProvider>
          <NetworkTreePanel />
        </PathPickerProvider>,
      );
      fireEvent.click(await screen.findByText('Grid'));
      const row = await screen.findByText('GeoJSON Layers');
      fireEvent.click(within(row.closest('[role="treeitem"]') as HTMLElement).getByRole('button', { name: 'Add GeoJSON Layer' }));
      fireEvent.click(within(await screen.findByTestId('geojson-import-dialog')).getByRole('button', { name: 'Browse' }));
    },
  },
  {
    caller: 'the new network (where to save it)',
    does: 'ask',
    start: async () => {
      withPicker(<CreateNetworkButton />);
      fireEvent.click(screen.getByText('create'));
    },
  },
  {
    caller: "the NetCDF import's Browse",
    does: 'ask',
    start: async () => {
      withPicker(<QueuedTransferDialog kind="netcdf-import" isOpen onClose={() => {}} />);
      fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    },
  },
  {
    caller: "the Excel export's Browse",
    does: 'ask',
    start: async () => {
      withPicker(<ExcelExportDialog isOpen onClose={() => {}} dbPath="/m/grid.db" networkId={1} networkName="Grid" />);
      fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    },
  },
];

const nativeDialogCalls = () => fake.calls().filter((c) => DIALOG_PLUGIN.test(c.cmd) || NATIVE_DIALOG_COMMANDS.includes(c.cmd));

describe('every save and open', () => {
  it.each(CALLERS)('in browser mode: $caller', async ({ does, start, fileName }) => {
    install('http');
    await start();
    if (does === 'save') {
      await waitFor(() => expect(downloads).toEqual([fileName]));
    } else {
      expect(await screen.findByTestId('typed-path-dialog')).toBeTruthy();
    }
    expect(nativeDialogCalls()).toEqual([]);
  });

  it.each(CALLERS)('in the window: $caller', async ({ does, start }) => {
    install('webkit');
    await start();
    await waitFor(() => expect(nativeDialogCalls()).toHaveLength(1));
    expect(screen.queryByTestId('typed-path-dialog')).toBeNull();
    if (does === 'save') {
      await waitFor(() => expect(fake.calls().filter((c) => c.cmd.startsWith('write_')).map((c) => c.args.path)).toEqual(['/chosen/by/system.out']));
    }
    expect(downloads).toEqual([]);
  });
});

describe("the page's path dialog", () => {
  const showFolder = () =>
    onWindowEvent('get-current-directory', () => window.dispatchEvent(new CustomEvent('current-directory-response', { detail: { currentPath: '/home/me/models' } })));

  it('proposes a new network in the folder the file browser shows and places a bare name there', async () => {
    install('http');
    const stop = showFolder();
    const opened = vi.fn();
    const stopOpened = onWindowEvent('file-selected', (detail) => opened(detail?.filePath));
    withPicker(<CreateNetworkButton />);
    fireEvent.click(screen.getByText('create'));
    const path = (await screen.findByLabelText('Path')) as HTMLInputElement;
    expect(path.value).toBe('/home/me/models/my_test_year.db');
    expect(path.placeholder).toBe('/home/me/models/network.db');
    fireEvent.change(path, { target: { value: 'year_2030.db' } });
    fireEvent.click(screen.getByRole('button', { name: 'Choose' }));
    await waitFor(() => expect(opened).toHaveBeenCalledWith('/home/me/models/year_2030.db'));
    expect(fake.calls('create_network_database')[0].args.filePath).toBe('/home/me/models/year_2030.db');
    stop();
    stopOpened();
  });

  it.each<[string, PathRequest, string]>([
    ['an open of a database', { kind: 'open', title: 'Open Network Database', filters: [{ name: 'Network database', extensions: ['db'] }] }, '/home/me/models/network.db'],
    ['a NetCDF file', { kind: 'open', title: 'Select PyPSA NetCDF File', filters: [{ name: 'NetCDF Files', extensions: ['nc'] }] }, '/home/me/models/network.nc'],
    ['a workbook to write', { kind: 'save', title: 'Save Excel', filters: [{ name: 'Excel Files', extensions: ['xlsx'] }] }, '/home/me/models/network.xlsx'],
    ['a folder', { kind: 'folder', title: 'Select PyPSA CSV Directory' }, '/home/me/models'],
  ])('asks for %s with a placeholder that fits', async (_what, request, placeholder) => {
    install('http');
    const stop = showFolder();
    function Ask() {
      const pick = usePathPicker();
      return <button onClick={() => void pick(request)}>ask</button>;
    }
    withPicker(<Ask />);
    fireEvent.click(screen.getByText('ask'));
    expect(((await screen.findByLabelText('Path')) as HTMLInputElement).placeholder).toBe(placeholder);
    stop();
  });

  it('without a known folder asks for a full path', async () => {
    install('http');
    const picked = vi.fn();
    function Ask() {
      const pick = usePathPicker();
      return <button onClick={() => void pick({ kind: 'save', title: 'Save', defaultPath: 'grid.db' }).then(picked)}>ask</button>;
    }
    withPicker(<Ask />);
    fireEvent.click(screen.getByText('ask'));
    const path = (await screen.findByLabelText('Path')) as HTMLInputElement;
    expect(path.value).toBe('grid.db');
    fireEvent.click(screen.getByRole('button', { name: 'Choose' }));
    expect(screen.getByRole('alert').textContent).toBe('Enter a full path, starting with "/"');
    expect(picked).not.toHaveBeenCalled();
  });
});
