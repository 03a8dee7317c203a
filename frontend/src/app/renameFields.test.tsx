// The rename fields opened from a context menu (a file in the file browser,
// a network in the tree) have the focus once the menu has closed: typing,
// Enter and Escape act at once, without a click into the field.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { DirectoryWidget } from '@/features/file-browser';
import { NetworkTreePanel } from '@/features/network-tree';
import { renderWithNetwork } from '@/test/network';

let fake: FakeBridge;

beforeEach(() => {
  fake = installFakeBridge();
  fake.handle('list_components', () => []);
  fake.handle('get_user_setting', () => '/data');
  fake.handle('set_user_setting', () => null);
  fake.handle('read_directory', () => [{ name: 'grid.db', type: 'file' as const, size: 10 }]);
  fake.handle('update_network_name', () => null);
  fake.handlePlugin('plugin:fs|rename', () => null);
  for (const level of ['log', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

const places = [
  {
    place: 'a file in the file browser',
    mount: async () => {
      render(
        <QueryClientProvider client={new QueryClient()}>
          <DirectoryWidget />
        </QueryClientProvider>,
      );
      return screen.findByText('grid.db');
    },
    item: 'Rename',
    field: 'New name',
    old: 'grid.db',
    saved: () => fake.calls('plugin:fs|rename').map((c) => c.args),
    expected: { oldPath: '/data/grid.db', newPath: '/data/north.db' },
    typed: 'north.db',
  },
  {
    place: 'a network in the tree',
    mount: async () => {
      await renderWithNetwork(fake, <NetworkTreePanel />);
      return screen.findByText('Grid');
    },
    item: 'Rename Network',
    field: 'Network name',
    old: 'Grid',
    saved: () => fake.calls('update_network_name').map((c) => c.args),
    expected: { dbPath: '/models/grid.db', networkId: 1, newName: 'North' },
    typed: 'North',
  },
];

/** Opens the row's context menu, chooses the rename item and answers the field once the menu is gone. */
async function openRename(row: HTMLElement, item: string, field: string) {
  fireEvent.contextMenu(row);
  fireEvent.click(await screen.findByRole('menuitem', { name: item }));
  await waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
  const input = screen.getByRole('textbox', { name: field }) as HTMLInputElement;
  await waitFor(() => expect(document.activeElement).toBe(input));
  return input;
}

describe.each(places)('renaming $place', ({ mount, item, field, old, saved, expected, typed }) => {
  it('the field has the focus with the name selected, and Enter keeps what was typed', async () => {
    const input = await openRename(await mount(), item, field);
    expect(input.value).toBe(old);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, old.length]);
    fireEvent.change(input, { target: { value: typed } });
    await act(async () => {
      fireEvent.keyDown(document.activeElement as Element, { key: 'Enter' });
    });
    await waitFor(() => expect(saved()).toEqual([expected]));
  });

  it('Escape drops the edit at once', async () => {
    const input = await openRename(await mount(), item, field);
    fireEvent.change(input, { target: { value: typed } });
    fireEvent.keyDown(document.activeElement as Element, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('textbox', { name: field })).toBeNull());
    expect(saved()).toEqual([]);
  });
});
