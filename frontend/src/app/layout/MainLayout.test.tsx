import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { dispatchWindowEvent, onWindowEvent } from '@/events';
import { App } from '../App';

// xterm.js needs a real browser (the end-to-end tests run it): the terminal
// here is a stand-in that hands the header its controls.
const clearTerminal = vi.fn();
vi.mock('@/features/terminal', async () => {
  const { useEffect } = await import('react');
  return {
    default: function TerminalStandIn({ controls }: { controls?: { current: { clear(): void } | null } }) {
      useEffect(() => {
        if (controls) controls.current = { clear: clearTerminal };
        return () => {
          if (controls) controls.current = null;
        };
      }, [controls]);
      return <div data-testid="terminal-stand-in" />;
    },
  };
});

let fake: FakeBridge;

// The views that load with their tab are compiled once before the tests
// that wait for them, not within one test's wait.
beforeAll(async () => {
  await Promise.all([
    import('@/features/map'),
    import('@/features/results'),
    import('@/features/component-tables'),
    import('@/features/asset-viewer'),
    import('@/features/terminal'),
  ]);
});

beforeEach(() => {
  fake = installFakeBridge();
  fake.handle('list_networks', () => [
    { id: 1, name: 'Grid', description: null, created_at: '', updated_at: '', time_resolution: 'PT1H', start_time: null, end_time: null, unmet_load_active: false },
  ]);
  fake.handle('list_components', () => []);
  fake.handle('list_scenarios', () => [
    { id: 1, network_id: 1, name: 'Main', description: null, is_master: true, created_at: '' },
    { id: 2, network_id: 1, name: 'High demand', description: null, is_master: false, created_at: '' },
  ]);
  for (const level of ['log', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
  document.documentElement.className = '';
});

async function openGrid() {
  render(<App />);
  expect(screen.getByTestId('status-network').textContent).toBe('No network open');
  act(() => dispatchWindowEvent('file-selected', { filePath: '/models/grid.db' }));
  await waitFor(() => expect(screen.getByTestId('status-network').textContent).toContain('grid / Grid'));
}

describe('MainLayout', () => {
  it('shows the toolbar, the areas and the status bar', async () => {
    render(<App />);
    expect(screen.getByRole('button', { name: 'File Operations' })).toBeTruthy();
    expect(screen.getByText('Select a .db file from the directory explorer to view networks')).toBeTruthy();
    expect(screen.getByTestId('file-browser')).toBeTruthy();
    // The map's module (MapLibre and its worker's code) takes a few seconds to load in jsdom.
    expect(await screen.findByTestId('map-canvas')).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'Code (Coming Soon)' }).hasAttribute('disabled')).toBe(true);
    expect(screen.queryByTestId('right-panel')).toBeNull();
    expect(screen.queryByTestId('bottom-panel')).toBeNull();
    expect(screen.getByTestId('job-indicator').textContent).toMatch(/Starting...|Disconnected/);
  });

  it('opens a database: the network and its master scenario show in the status bar; switching scenario updates it', async () => {
    await openGrid();
    const changes: unknown[] = [];
    const stop = onWindowEvent('scenario-changed', (d) => changes.push(d));
    const trigger = screen.getByTestId('status-scenario');
    expect(trigger.textContent).toBe('Main');
    expect(trigger.getAttribute('data-master')).toBe('true');
    fireEvent.click(trigger);
    fireEvent.click(screen.getByRole('option', { name: 'High demand' }));
    expect(screen.getByTestId('status-scenario').textContent).toBe('High demand');
    expect(screen.getByTestId('status-scenario').getAttribute('data-master')).toBe('false');
    fireEvent.keyDown(window, { key: 'PageDown', code: 'PageDown', altKey: true });
    expect(screen.getByTestId('status-scenario').textContent).toBe('Main');
    stop();
    expect(changes).toEqual([
      expect.objectContaining({ networkKey: '/models/grid.db:1', scenarioId: 2 }),
      expect.objectContaining({ networkKey: '/models/grid.db:1', scenarioId: 1 }),
    ]);
  });

  it.each([
    {
      what: 'a database that cannot be read',
      path: '/models/missing.db',
      alerted: 'Failed to open database: Database not found: /models/missing.db',
    },
    {
      what: 'a file that is no database',
      path: '/models/notes.txt',
      alerted: 'Failed to open database: /models/notes.txt is not a network database (a .db file)',
    },
  ])('Ctrl+O on $what says why it did not open', async ({ path, alerted }) => {
    fake.handle('list_networks', ({ request }) => {
      throw `Database not found: ${request.db_path}`;
    });
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    render(<App />);
    fireEvent.keyDown(window, { key: 'o', code: 'KeyO', ctrlKey: true });
    const asked = await screen.findByRole('dialog', { name: 'Open Network Database' });
    fireEvent.change(within(asked).getByLabelText('Path'), { target: { value: path } });
    fireEvent.click(within(asked).getByRole('button', { name: 'Choose' }));
    await waitFor(() => expect(alert).toHaveBeenCalledWith(alerted));
    expect(screen.getByTestId('status-network').textContent).toBe('No network open');
  });

  it('toolbar and shortcuts toggle the areas and the theme', async () => {
    render(<App />);
    // The tooltips are the buttons' texts alone; the shortcuts are named to assistive technology.
    const toolbar = screen.getByTestId('header-toolbar');
    expect(
      within(toolbar)
        .getAllByRole('button')
        .map((b) => [b.getAttribute('title'), b.getAttribute('aria-keyshortcuts')]),
    ).toEqual([
      ['File Operations', null],
      ['Starter Models', null],
      ['Toolbox', null],
      ['Docs', null],
      ['Settings', null],
      ['Toggle Left Panel', 'Control+B'],
      ['Toggle Bottom Panel', 'Control+J'],
      ['Toggle Right Panel', 'Control+Alt+B'],
      ['Toggle Theme', 'Control+Shift+L'],
    ]);
    fireEvent.click(screen.getByRole('button', { name: /^Toggle Bottom Panel/ }));
    expect(screen.getByTestId('job-list-empty').textContent).toContain('No jobs yet');
    fireEvent.keyDown(window, { key: 'j', code: 'KeyJ', ctrlKey: true });
    expect(screen.queryByTestId('bottom-panel')).toBeNull();
    fireEvent.keyDown(window, { key: 'b', code: 'KeyB', ctrlKey: true });
    expect(screen.queryByTestId('left-tree')).toBeNull();
    fireEvent.keyDown(window, { key: 'b', code: 'KeyB', ctrlKey: true, altKey: true });
    expect((await screen.findByTestId('asset-empty')).textContent).toContain('No asset selected');
    expect(document.documentElement.classList.contains('light')).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: /^Toggle Theme/ }));
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    expect(document.documentElement.classList.contains('light')).toBe(false);
    await waitFor(() => expect(fake.calls('plugin:window|set_theme').map((c) => c.args.value)).toEqual(['light', 'dark']));
  });

  it('the terminal tab clears its screen and opens the settings from its header', async () => {
    render(<App />);
    fireEvent.click(screen.getByRole('button', { name: /^Toggle Bottom Panel/ }));
    fireEvent.click(screen.getByRole('tab', { name: /Terminal/ }));
    const panel = screen.getByTestId('bottom-panel');
    expect(within(panel).queryByRole('button', { name: 'Clear Completed Jobs' })).toBeNull();
    expect(await screen.findByTestId('terminal-stand-in')).toBeTruthy();
    fireEvent.click(within(panel).getByRole('button', { name: 'Clear Terminal' }));
    expect(clearTerminal).toHaveBeenCalledTimes(1);
    fireEvent.click(within(panel).getByRole('button', { name: 'Settings' }));
    expect(await screen.findByTestId('settings-dialog')).toBeTruthy();
  });

  it('the jobs tab opens the settings from its header', async () => {
    render(<App />);
    fireEvent.click(screen.getByRole('button', { name: /^Toggle Bottom Panel/ }));
    fireEvent.click(within(screen.getByTestId('bottom-panel')).getByRole('button', { name: 'Settings' }));
    expect(await screen.findByTestId('settings-dialog')).toBeTruthy();
  });

  it('the centre tabs load their views; the export dialog opens on its window event', async () => {
    render(<App />);
    fireEvent.keyDown(window, { key: '3', code: 'Digit3', altKey: true });
    expect(await screen.findByTestId('results-viewer')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Table' }));
    expect((await screen.findByTestId('table-no-network')).textContent).toContain('No Network Selected');
    act(() => dispatchWindowEvent('netcdf-export-requested'));
    expect(screen.getByTestId('netcdf-export-dialog').textContent).toContain('No networks available. Please load a database file first.');
    fireEvent.click(screen.getByTestId('dialog-overlay'));
    expect(screen.queryByTestId('netcdf-export-dialog')).toBeNull();
  });

  it('the page keeps the title "Voltaryne" its document gives it, whatever version runs', async () => {
    document.title = 'Voltaryne';
    fake.handle('get_app_version', () => '0.3.0');
    render(<App />);
    await screen.findByTestId('main-layout');
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
    expect(document.title).toBe('Voltaryne');
  });

  it('the log buffer shows backend output, backend errors and attribute changes sent once it listens', async () => {
    render(<App />);
    fireEvent.keyDown(window, { key: 'j', code: 'KeyJ', ctrlKey: true });
    fireEvent.click(screen.getByRole('tab', { name: /Logs/ }));
    await waitFor(() => expect(screen.getByTestId('logs-viewer').dataset.listening).toBe('true'));
    act(() => {
      fake.fire('backend-log', 'solver started');
      fake.fire('backend-error', 'out of memory');
      fake.fire('main-log', 'Setting p_nom = 100 for component 4 in scenario master');
    });
    await waitFor(() => expect(screen.getByTestId('log-lines').textContent).toContain('p_nom = 100'));
    const lines = [...screen.getByTestId('log-lines').children].map((c) => c.textContent).filter(Boolean);
    expect(lines[0]).toMatch(/^\[.+\] solver started$/);
    expect(lines[1]).toMatch(/^\[.+\] ERROR: out of memory$/);
  });
});
