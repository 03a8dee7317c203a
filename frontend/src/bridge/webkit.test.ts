import { describe, expect, it } from 'vitest';
import { createWebKitTransport, INVOKE_EVENT, IPC_GLOBAL, type IpcReceiver } from './webkit';

// The window's side of the channel: records what the page posts and answers
// the way the native side does, by calling the receiver.
function fakeWindow() {
  const posted: { id: number; cmd: string; args: unknown }[] = [];
  document.addEventListener(INVOKE_EVENT, (event) => {
    posted.push(JSON.parse((event as CustomEvent<string>).detail));
  });
  const transport = createWebKitTransport(window);
  const receiver = (window as unknown as Record<string, IpcReceiver>)[IPC_GLOBAL];
  return { transport, receiver, posted };
}

describe('WebKit transport', () => {
  it('posts {id, cmd, args} and resolves with the answer of that id', async () => {
    const { transport, receiver, posted } = fakeWindow();
    const first = transport.invoke('get_log_directory', {});
    const second = transport.invoke('get_component', { dbPath: '/m.db', componentId: 3 });
    expect(posted.map((p) => p.cmd)).toEqual(['get_log_directory', 'get_component']);
    expect(posted[1].args).toEqual({ dbPath: '/m.db', componentId: 3 });
    // Answers may come in any order.
    receiver.answer(posted[1].id, true, '{"id":3,"name":"bus \'1\'"}');
    receiver.answer(posted[0].id, true, '"/home/u/logs"');
    await expect(second).resolves.toEqual({ id: 3, name: "bus '1'" });
    await expect(first).resolves.toBe('/home/u/logs');
  });

  it('rejects with the error text itself', async () => {
    const { transport, receiver, posted } = fakeWindow();
    const call = transport.invoke('Get_log_directory', {});
    receiver.answer(posted[0].id, false, '"Command Get_log_directory not found"');
    await expect(call).rejects.toBe('Command Get_log_directory not found');
  });

  it('ignores answers to unknown ids and delivers events once connected', () => {
    const { transport, receiver } = fakeWindow();
    const seen: [string, unknown][] = [];
    receiver.event('{"event":"main-log","payload":"early"}');
    transport.connect((name, payload) => seen.push([name, payload]));
    receiver.answer(9999, true, 'null');
    receiver.event('{"event":"main-log","payload":"set p_nom"}');
    receiver.event('not json');
    expect(seen).toEqual([['main-log', 'set p_nom']]);
  });
});
