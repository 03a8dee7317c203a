import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { ConnectionBanner } from './ConnectionBanner';

let fake: FakeBridge;
beforeEach(() => {
  fake = installFakeBridge();
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.useRealTimers();
});

function renderBanner() {
  const client = new QueryClient();
  const invalidated = vi.spyOn(client, 'invalidateQueries');
  render(
    <QueryClientProvider client={client}>
      <ConnectionBanner />
    </QueryClientProvider>,
  );
  return invalidated;
}

const banner = () => screen.queryByTestId('connection-banner');
const connection = (state: string) => act(() => fake.fire('bridge://connection', { state }));

describe('ConnectionBanner', () => {
  it('stays hidden while connected', async () => {
    renderBanner();
    await connection('connected');
    expect(banner()).toBeNull();
  });

  it('says when the server is gone or the address is stale, then that it is back, and has every view reload', async () => {
    vi.useFakeTimers();
    const refreshes = renderBanner();
    await connection('connected');

    await connection('lost');
    expect(banner()?.dataset.state).toBe('lost');
    expect(banner()?.textContent).toMatch(/^Voltaryne has stopped\./);
    await connection('refused');
    expect(banner()?.dataset.state).toBe('refused');
    expect(banner()?.textContent).toContain('from an earlier launch');
    expect(banner()?.textContent).toContain('Paste the address that `voltaryne serve` printed into this tab');
    await connection('missing');
    expect(banner()?.textContent).toMatch(/^This tab’s address lacks the token of this launch of Voltaryne\. Open the address that `voltaryne serve` printed/);
    expect(banner()?.textContent).not.toContain('earlier launch');
    expect(refreshes).not.toHaveBeenCalled();

    await connection('connected');
    expect(banner()?.dataset.state).toBe('back');
    expect(refreshes).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(5000));
    expect(banner()).toBeNull();
  });
});
