import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { onWindowEvent } from '@/events';
import { KEY, networkInfo, renderWithNetwork } from '@/test/network';
import { NetworkTreePanel } from './NetworkTreePanel';

let fake: FakeBridge;

beforeEach(() => {
  fake = installFakeBridge();
  fake.handle('list_components', () => []);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

const scenarioRow = (id: number) => document.querySelector<HTMLElement>(`[data-node-key="${KEY}:scenario:${id}"]`);

/** Opens the network and its scenarios and starts editing the name of "High demand". */
async function startRename() {
  const mounted = await renderWithNetwork(fake, <NetworkTreePanel />);
  fireEvent.click(await screen.findByText('Grid'));
  fireEvent.click(await screen.findByText('Scenarios'));
  const row = await waitFor(() => scenarioRow(11)!);
  fireEvent.click(within(row).getByRole('button', { name: 'Rename Scenario' }));
  const input = screen.getByRole('textbox', { name: 'Scenario name' });
  expect((input as HTMLInputElement).value).toBe('High demand');
  return { mounted, input };
}

describe('renaming a scenario from the tree', () => {
  it.each([
    { how: 'Enter with a new name', text: '  Peak winter ', key: 'Enter', saved: 'Peak winter' },
    { how: 'Escape', text: 'Peak winter', key: 'Escape', saved: null },
    { how: 'a blank name', text: '   ', key: 'Enter', saved: null },
    { how: 'the same name', text: 'High demand', key: 'Enter', saved: null },
  ])('$how', async ({ text, key, saved }) => {
    fake.handle('update_scenario', () => null);
    const { mounted, input } = await startRename();
    fireEvent.change(input, { target: { value: text } });
    await act(async () => {
      fireEvent.keyDown(input, { key });
    });
    await waitFor(() => expect(screen.queryByRole('textbox', { name: 'Scenario name' })).toBeNull());
    const shown = saved ?? 'High demand';
    expect(scenarioRow(11)?.textContent).toBe(shown);
    expect(mounted.manager().loadedNetworks.get(KEY)?.scenarios.map((s) => s.name)).toEqual(['Main', shown]);
    // The description is sent as null, which keeps the stored one.
    expect(fake.calls('update_scenario').map((c) => c.args)).toEqual(
      saved ? [{ dbPath: '/models/grid.db', scenarioId: 11, name: saved, description: null }] : [],
    );
  });

  it('keeps the old name and tells why when the rename fails', async () => {
    fake.handle('update_scenario', () => {
      throw 'Scenario not found';
    });
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const { input } = await startRename();
    fireEvent.change(input, { target: { value: 'Peak winter' } });
    await act(async () => {
      fireEvent.keyDown(input, { key: 'Enter' });
    });
    await waitFor(() => expect(alert).toHaveBeenCalledWith('Failed to rename scenario: Scenario not found'));
    expect(scenarioRow(11)?.textContent).toBe('High demand');
  });

  it('offers renaming on the master scenario too, deletion only on the others', async () => {
    await renderWithNetwork(fake, <NetworkTreePanel />);
    fireEvent.click(await screen.findByText('Grid'));
    fireEvent.click(await screen.findByText('Scenarios'));
    const actions = (id: number) =>
      within(scenarioRow(id)!)
        .getAllByRole('button')
        .map((b) => b.getAttribute('aria-label'));
    await waitFor(() => expect(scenarioRow(11)).not.toBeNull());
    expect(actions(10)).toEqual(['Rename Scenario']);
    expect(actions(11)).toEqual(['Rename Scenario', 'Delete Scenario']);
  });
});

describe("the network row's Network Settings", () => {
  it("asks the layout for the network's settings in its current scenario", async () => {
    const asked = vi.fn();
    const stop = onWindowEvent('network-settings-requested', asked);
    await renderWithNetwork(fake, <NetworkTreePanel />, { scenarioId: 11 });
    fireEvent.contextMenu(await screen.findByText('Grid'));
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Network Settings' }));
    expect(asked).toHaveBeenCalledWith({ dbPath: '/models/grid.db', networkId: 1, networkName: 'Grid', scenarioId: 11 });
    expect(document.body.textContent).not.toMatch(/not built/i);
    stop();
  });
});

describe('a double click on a network row', () => {
  const OTHER = '/models/other.db';
  const row = (key: string) => document.querySelector<HTMLElement>(`[data-node-key="${key}"]`)!;

  // Two open networks, the other one current; the first click on "Grid"
  // expands it and moves the rows below, so the second click lands on
  // another row than the first.
  it.each([
    { how: 'when its first click moves the tree', second: () => row(`${KEY}:time-axis`) },
    { how: 'on a tree that does not move', second: () => row(KEY) },
  ])('makes it current $how, and leaves its expansion as it was', async ({ second }) => {
    const mounted = await renderWithNetwork(fake, <NetworkTreePanel />);
    await act(async () => {
      await mounted.manager().loadNetwork(OTHER, { ...networkInfo, name: 'Other' });
    });
    await waitFor(() => expect(mounted.manager().currentNetworkKey).toBe(`${OTHER}:1`));
    fireEvent.click(within(row(KEY)).getByText('Grid'), { detail: 1 });
    expect(row(`${KEY}:time-axis`)).not.toBeNull();
    const target = second();
    fireEvent.click(target, { detail: 2 });
    fireEvent.doubleClick(target, { detail: 2 });
    await waitFor(() => expect(mounted.manager().currentNetworkKey).toBe(KEY));
    expect(document.querySelector(`[data-node-key="${KEY}:time-axis"]`)).toBeNull();
  });

  it('a click that is not the second of a double click is a click of its own', async () => {
    const mounted = await renderWithNetwork(fake, <NetworkTreePanel />);
    fireEvent.click(within(row(KEY)).getByText('Grid'), { detail: 1 });
    fireEvent.click(row(`${KEY}:scenarios`), { detail: 1 });
    expect(row(`${KEY}:scenario:10`)).not.toBeNull();
    expect(mounted.manager().currentNetworkKey).toBe(KEY);
  });
});
