import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { NetworkTreePanel } from '@/features/network-tree';
import { KEY, renderWithNetwork } from '@/test/network';
import { GeoJsonImportDialog, layerNameOf } from './GeoJsonImportDialog';
import { PathPickerProvider } from './PathPicker';
import { CLOSE_DELAY_MS } from './QueuedTransferDialog';

let fake: FakeBridge;
let opened: Array<string | null>;

/** The desktop window's bridge: the open dialog is the native one, answered from `opened`. */
function windowBridge() {
  fake = installFakeBridge({ kind: 'webkit' });
  opened = [];
  fake.handlePlugin('plugin:dialog|open', () => opened.shift() ?? null);
}

beforeEach(() => {
  windowBridge();
  for (const level of ['log', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const target = { dbPath: '/models/grid.db', networkId: 1 };
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const importButton = () => screen.getByRole('button', { name: /^Import Layer$|^Importing\.\.\.$/ }) as HTMLButtonElement;

describe('the GeoJSON import dialog', () => {
  it.each([
    ['/maps/Regions.GeoJSON', 'Regions'],
    ['C:\\maps\\zones.json', 'zones'],
    ['/maps/lines.geojson.bak', 'lines.geojson.bak'],
    ['/maps/plain', 'plain'],
  ])('the file %s is offered the layer name %s', (path, name) => expect(layerNameOf(path)).toBe(name));

  it('stores the chosen file under the offered name, says so and closes two seconds later', async () => {
    let finish: (id: number) => void = () => {};
    fake.handle('import_geojson_file', () => new Promise<number>((resolve) => (finish = resolve)));
    const onImported = vi.fn();
    const onClose = vi.fn();
    const { rerender } = render(<GeoJsonImportDialog isOpen onClose={() => onClose()} target={target} onImported={onImported} />);
    expect(screen.getByRole('heading', { name: 'Import GeoJSON File' })).toBeTruthy();
    expect(screen.getByText('Import a GeoJSON file as a map layer for visualization.')).toBeTruthy();
    expect(importButton().disabled).toBe(true);

    opened.push('/maps/Regions.GeoJSON');
    fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    await waitFor(() => expect(field('Layer Name').value).toBe('Regions'));
    expect(field('GeoJSON File').value).toBe('/maps/Regions.GeoJSON');
    const asked = fake.calls('plugin:dialog|open')[0].args as { options: { title: string; filters: unknown } };
    expect(asked.options).toMatchObject({ title: 'Select GeoJSON File', filters: [{ name: 'GeoJSON Files', extensions: ['geojson', 'json'] }] });

    fireEvent.click(importButton());
    await screen.findByText('Importing GeoJSON file...');
    expect(importButton().textContent).toBe('Importing...');
    // No description given: the key is left out.
    expect(fake.calls('import_geojson_file').map((c) => c.args)).toEqual([
      { dbPath: '/models/grid.db', networkId: 1, geojsonPath: '/maps/Regions.GeoJSON', name: 'Regions' },
    ]);
    vi.useFakeTimers();
    await act(async () => finish(4));
    expect(screen.getByText('GeoJSON layer imported successfully!')).toBeTruthy();
    expect(onImported).toHaveBeenCalledWith('Regions');
    expect(onClose).not.toHaveBeenCalled();
    // The owner drawn again meanwhile, with a new close function, does not put the closing off.
    await act(async () => vi.advanceTimersByTime(CLOSE_DELAY_MS / 2));
    rerender(<GeoJsonImportDialog isOpen onClose={() => onClose()} target={target} onImported={onImported} />);
    await act(async () => vi.advanceTimersByTime(CLOSE_DELAY_MS / 2));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('a typed name and a description are kept; a second file does not rename the layer', async () => {
    fake.handle('import_geojson_file', () => 9);
    render(<GeoJsonImportDialog isOpen onClose={() => {}} target={target} />);
    fireEvent.change(field('Layer Name'), { target: { value: 'Bidding zones' } });
    fireEvent.change(field('Description (Optional)'), { target: { value: 'From the TSO' } });
    opened.push('/maps/zones.json');
    fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    await waitFor(() => expect(field('GeoJSON File').value).toBe('/maps/zones.json'));
    expect(field('Layer Name').value).toBe('Bidding zones');
    fireEvent.click(importButton());
    await screen.findByText('GeoJSON layer imported successfully!');
    expect(fake.calls('import_geojson_file')[0].args).toEqual({
      dbPath: '/models/grid.db',
      networkId: 1,
      geojsonPath: '/maps/zones.json',
      name: 'Bidding zones',
      description: 'From the TSO',
    });
  });

  it('a refused file shows "Import failed: " and the reason, and stays open to try again', async () => {
    fake.handle('import_geojson_file', () => {
      throw 'Invalid GeoJSON: expected value at line 1 column 1';
    });
    const onClose = vi.fn();
    render(<GeoJsonImportDialog isOpen onClose={onClose} target={target} />);
    opened.push('/maps/broken.geojson');
    fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    await waitFor(() => expect(field('Layer Name').value).toBe('broken'));
    fireEvent.click(importButton());
    expect((await screen.findByRole('alert')).textContent).toBe('Import failed: Invalid GeoJSON: expected value at line 1 column 1');
    expect(importButton().disabled).toBe(false);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('without a target network it says to select one and cannot import', async () => {
    render(<GeoJsonImportDialog isOpen onClose={() => {}} target={null} />);
    expect(screen.getByRole('alert').textContent).toBe('Please select a network before importing GeoJSON files.');
    opened.push('/maps/Regions.geojson');
    fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    await waitFor(() => expect(field('Layer Name').value).toBe('Regions'));
    expect(importButton().disabled).toBe(true);
  });

  it("in browser mode the file is asked for in the page's path dialog", async () => {
    fake = installFakeBridge();
    fake.handle('import_geojson_file', () => 1);
    render(
      <PathPickerProvider>
        <GeoJsonImportDialog isOpen onClose={() => {}} target={target} />
      </PathPickerProvider>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    const asked = await screen.findByRole('dialog', { name: 'Select GeoJSON File' });
    fireEvent.change(within(asked).getByLabelText('Path'), { target: { value: '/maps/Regions.geojson' } });
    fireEvent.click(within(asked).getByRole('button', { name: 'Choose' }));
    await waitFor(() => expect(field('Layer Name').value).toBe('Regions'));
    expect(fake.calls().some((c) => c.cmd.startsWith('plugin:dialog'))).toBe(false);
  });

  // Opened from the network tree's "Add GeoJSON Layer": the count of the
  // "GeoJSON Layers" row follows the added layer at once, whether the row was
  // never opened, opened and closed again, or is open (it then lists it).
  it.each([
    { how: 'never opened', open: false, close: false },
    { how: 'opened and closed again', open: true, close: true },
    { how: 'open', open: true, close: false },
  ])('a layer added while the node is $how is counted at once', async ({ open, close }) => {
    const layers = [{ id: 1, name: 'Coast', description: null, created_at: '', updated_at: '' }];
    fake.handle('list_components', () => []);
    fake.handle('list_geojson_entries', () => [...layers]);
    fake.handle('import_geojson_file', ({ name }) => {
      layers.push({ id: 2, name, description: null, created_at: '', updated_at: '' });
      return 2;
    });
    await renderWithNetwork(fake, <NetworkTreePanel />);
    fireEvent.click(await screen.findByText('Grid'));
    const row = () => document.querySelector<HTMLElement>(`[data-node-key="${KEY}:geojson"]`)!;
    const count = () => within(row()).queryByTestId('tree-count')?.textContent ?? null;
    await waitFor(() => expect(row()).not.toBeNull());
    if (open) {
      fireEvent.click(screen.getByText('GeoJSON Layers'));
      await screen.findByText('Coast');
      expect(count()).toBe('1');
    }
    if (close) fireEvent.click(screen.getByText('GeoJSON Layers'));
    fireEvent.click(within(row()).getByRole('button', { name: 'Add GeoJSON Layer' }));
    const dialog = await screen.findByTestId('geojson-import-dialog');
    opened.push('/maps/Regions.geojson');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Browse' }));
    await waitFor(() => expect(field('Layer Name').value).toBe('Regions'));
    fireEvent.click(importButton());
    await screen.findByText('GeoJSON layer imported successfully!');
    await waitFor(() => expect(count()).toBe('2'));
    expect(screen.queryByText('Regions') !== null).toBe(open && !close);
    expect(fake.calls('import_geojson_file')[0].args).toMatchObject({ dbPath: '/models/grid.db', networkId: 1, geojsonPath: '/maps/Regions.geojson' });
  });
});
