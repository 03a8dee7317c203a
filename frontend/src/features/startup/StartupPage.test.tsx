import { act, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { EventCallback } from '@/bridge';

const bridge = vi.hoisted(() => ({
  invoke: vi.fn(),
  getName: vi.fn(),
  getVersion: vi.fn(),
  listeners: new Map<string, EventCallback>(),
}));

vi.mock('@/bridge', () => ({
  invoke: bridge.invoke,
  app: { getName: bridge.getName, getVersion: bridge.getVersion },
  listen: async (event: string, handler: EventCallback) => {
    bridge.listeners.set(event, handler);
    return () => bridge.listeners.delete(event);
  },
}));

import { StartupPage } from './StartupPage';

describe('StartupPage', () => {
  beforeEach(() => {
    bridge.invoke.mockReset();
    bridge.listeners.clear();
    bridge.getName.mockResolvedValue('Voltaryne');
    bridge.getVersion.mockResolvedValue('0.2.2');
  });

  it('shows what the native side answers, and the log records it sends', async () => {
    bridge.invoke.mockResolvedValue('/home/u/.local/share/com.voltaryne.desktop/logs');
    render(<StartupPage />);
    expect(await screen.findByText('Voltaryne')).toBeTruthy();
    expect(screen.getByTestId('log-directory').textContent).toBe('/home/u/.local/share/com.voltaryne.desktop/logs');
    act(() => bridge.listeners.get('log://log')?.({ event: 'log://log', payload: { message: '[x][y][app_lib][INFO] hi', level: 3 } }));
    expect(screen.getByTestId('log-records').textContent).toContain('[app_lib][INFO] hi');
  });

  it('shows the error text when the native side refuses', async () => {
    bridge.invoke.mockRejectedValue('Could not determine log directory');
    render(<StartupPage />);
    expect((await screen.findByRole('alert')).textContent).toBe('Could not determine log directory');
  });
});
