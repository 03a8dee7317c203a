import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { UpdateBanner } from './UpdateBanner';

let fake: FakeBridge;
beforeEach(() => {
  fake = installFakeBridge();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

const handle = { rid: 7, version: '0.2.3', current_version: '0.2.2', date: null, body: null };
const message = () => screen.queryByTestId('update-message')?.textContent ?? null;
const kind = () => screen.queryByTestId('update-banner')?.dataset.kind ?? null;

/** An updater whose download_and_install waits until the test lets it end. */
function offerUpdate() {
  fake.handlePlugin('plugin:updater|check', () => handle);
  let finish: ((outcome: { error?: string }) => void) | null = null;
  fake.handlePlugin(
    'plugin:updater|download_and_install',
    () =>
      new Promise((resolve, reject) => {
        finish = ({ error }) => (error ? reject(error) : resolve({ version: '0.2.3', folder: '/opt', replaced: [], restart_required: true }));
      }),
  );
  const ended = async (outcome: { error?: string }) => {
    await waitFor(() => expect(finish).not.toBeNull());
    await act(async () => finish?.(outcome));
  };
  const progress = (event: string, chunk_length: number | null = null, rid = 7) =>
    act(() => fake.fire('updater://download', { rid, event, chunk_length }));
  return { finish: (outcome: { error?: string } = {}) => ended(outcome), progress };
}

describe('UpdateBanner', () => {
  it('is absent when there is no update', async () => {
    render(<UpdateBanner />);
    await waitFor(() => expect(fake.calls('plugin:updater|check')).toHaveLength(1));
    // "Checking for updates..." shows until the check's answer is read (on a
    // busy machine a while after the call), then nothing.
    await waitFor(() => expect(screen.queryByTestId('update-banner')).toBeNull());
  });

  it('offers the update, follows its download and offers the restart', async () => {
    const updater = offerUpdate();
    fake.handlePlugin('plugin:process|restart', () => null);
    render(<UpdateBanner />);
    await waitFor(() => expect(message()).toBe('Update 0.2.3 available'));
    expect(kind()).toBe('available');

    fireEvent.click(screen.getByRole('button', { name: 'Install Now' }));
    await waitFor(() => expect(fake.calls('plugin:updater|download_and_install')).toHaveLength(1));
    expect(fake.calls('plugin:updater|download_and_install')[0].args).toEqual({ rid: 7 });
    expect(message()).toBe('Downloading update 0.2.3...');
    expect(screen.queryByRole('button', { name: 'Install Now' })).toBeNull();

    await updater.progress('Started');
    await updater.progress('Progress', 2 * 1024 * 1024);
    await updater.progress('Progress', 999, 8); // another download's: not ours
    expect(screen.getByTestId('update-progress').textContent).toBe('Downloading...2.0 MB');
    await updater.progress('Finished');
    expect(message()).toBe('Installing update...');

    await updater.finish();
    expect(message()).toBe('Update 0.2.3 installed');
    fireEvent.click(screen.getByRole('button', { name: 'Restart Now' }));
    await waitFor(() => expect(fake.calls('plugin:process|restart')).toHaveLength(1));
  });

  it('shows what went wrong with the download', async () => {
    const updater = offerUpdate();
    render(<UpdateBanner />);
    await waitFor(() => expect(message()).toBe('Update 0.2.3 available'));
    fireEvent.click(screen.getByRole('button', { name: 'Install Now' }));
    await updater.finish({ error: 'The signature of update 0.2.3 does not verify' });
    expect(message()).toBe('Update error: The signature of update 0.2.3 does not verify');
    expect(kind()).toBe('error');
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('shows a failed check', async () => {
    fake.handlePlugin('plugin:updater|check', () => {
      throw 'Could not read the release manifest: the server answered 404 Not Found';
    });
    render(<UpdateBanner />);
    await waitFor(() =>
      expect(message()).toBe('Update error: Could not read the release manifest: the server answered 404 Not Found'),
    );
  });

  it('says nothing of a check that a tab without its token could not make, and checks again once let in', async () => {
    let letIn = false;
    fake.handlePlugin('plugin:updater|check', () => {
      if (!letIn) throw 'Unauthorized: open the address that `voltaryne serve` printed';
      return null;
    });
    fake.fire('bridge://connection', { state: 'missing' });
    render(<UpdateBanner />);
    await waitFor(() => expect(fake.calls('plugin:updater|check')).toHaveLength(1));
    await act(async () => {});
    expect(screen.queryByTestId('update-banner')).toBeNull();
    letIn = true;
    act(() => fake.fire('bridge://connection', { state: 'connected' }));
    await waitFor(() => expect(fake.calls('plugin:updater|check')).toHaveLength(2));
    expect(screen.queryByTestId('update-banner')).toBeNull();
  });

  it.each([
    ['Later', null],
    ['Restart Now', null],
  ])('%s removes the restart message (the restart failing)', async (button) => {
    const updater = offerUpdate();
    fake.handlePlugin('plugin:process|restart', () => {
      throw 'Restarting is not available in browser mode';
    });
    render(<UpdateBanner />);
    await waitFor(() => expect(message()).toBe('Update 0.2.3 available'));
    fireEvent.click(screen.getByRole('button', { name: 'Install Now' }));
    await updater.finish();
    fireEvent.click(screen.getByRole('button', { name: button }));
    await waitFor(() => expect(screen.queryByTestId('update-banner')).toBeNull());
  });
});
