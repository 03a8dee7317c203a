import { describe, expect, it, vi } from 'vitest';
import { createBridge } from './bridge';
import type { Transport } from './types';

function fakeTransport() {
  let deliver: (name: string, payload: unknown) => void = () => {};
  const transport: Transport & { deliver: typeof deliver } = {
    kind: 'http',
    invoke: vi.fn(async () => null),
    connect: vi.fn((d) => {
      deliver = d;
    }),
    openUrl: vi.fn(async () => {}),
    get deliver() {
      return deliver;
    },
  };
  return transport;
}

describe('bridge', () => {
  it('names plugin calls plugin:NAME|COMMAND', async () => {
    const transport = fakeTransport();
    const bridge = createBridge(transport);
    await bridge.fs.rename('/home/u/a.db', '/home/u/b.db');
    await bridge.appWindow.setTheme('dark');
    expect(transport.invoke).toHaveBeenCalledWith('plugin:fs|rename', { oldPath: '/home/u/a.db', newPath: '/home/u/b.db' });
    expect(transport.invoke).toHaveBeenCalledWith('plugin:window|set_theme', { value: 'dark' });
  });

  it('delivers events to their listeners until they unlisten; a failing listener does not stop the others', async () => {
    const transport = fakeTransport();
    const bridge = createBridge(transport);
    const seen: unknown[] = [];
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await bridge.listen('main-log', () => {
      throw new Error('listener fault');
    });
    const unlisten = await bridge.listen<string>('main-log', (e) => seen.push(e.payload));
    await bridge.once('main-log', (e) => seen.push(`once:${e.payload}`));
    transport.deliver('main-log', 'first');
    transport.deliver('backend-log', 'other');
    unlisten();
    transport.deliver('main-log', 'second');
    expect(seen).toEqual(['first', 'once:first']);
    expect(transport.connect).toHaveBeenCalledTimes(1);
  });

  it('opens only http and https addresses', async () => {
    const transport = fakeTransport();
    const bridge = createBridge(transport);
    await bridge.shell.open('https://example.org/docs');
    expect(transport.openUrl).toHaveBeenCalledWith('https://example.org/docs');
    await expect(bridge.shell.open('file:///etc/passwd')).rejects.toMatch(/not opened/);
    await expect(bridge.shell.open('mailto:someone@example.org')).rejects.toMatch(/not opened/);
    await expect(bridge.shell.open('tel:+4912345')).rejects.toMatch(/not opened/);
    await expect(bridge.shell.open('javascript:alert(1)')).rejects.toMatch(/not opened/);
    await expect(bridge.shell.open('not a url')).rejects.toMatch(/Not an address/);
  });
});
