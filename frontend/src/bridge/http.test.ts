import { describe, expect, it, vi } from 'vitest';
import {
  createHttpTransport,
  INVOKE_PATH,
  MISSING_TOKEN,
  takeToken,
  TOKEN_HEADER,
  UNAUTHORIZED_CLOSE,
  watchToken,
  type EventSocket,
} from './http';

function jsonResponse(body: unknown, status = 200): Response {
  return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });
}

// A WebSocket the test drives: it opens, receives and closes when told.
class FakeSocket implements EventSocket {
  onopen: ((event: Event) => void) | null = null;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onclose: ((event: CloseEvent) => void) | null = null;
  sent: string[] = [];
  closed = false;
  constructor(readonly url: string) {}
  send(data: string) {
    this.sent.push(data);
  }
  close() {
    this.closed = true;
  }
  open() {
    this.onopen?.(new Event('open'));
  }
  receive(data: unknown) {
    this.onmessage?.(new MessageEvent('message', { data: JSON.stringify(data) }));
  }
  end(code: number, reason = '') {
    this.onclose?.({ code, reason } as CloseEvent);
  }
}

function socketTransport(token: string | null, fetch?: typeof globalThis.fetch) {
  const sockets: FakeSocket[] = [];
  let newToken: ((token: string) => void) | null = null;
  const transport = createHttpTransport({
    token,
    fetch,
    eventsUrl: 'ws://127.0.0.1:4000/bridge/events',
    openSocket: (url) => {
      const socket = new FakeSocket(url);
      sockets.push(socket);
      return socket;
    },
    onNewToken: (update) => (newToken = update),
    reconnectDelayMs: 5,
  });
  const seen: [string, unknown][] = [];
  transport.connect((name, payload) => seen.push([name, payload]));
  return { transport, sockets, seen, pasteToken: (t: string) => newToken?.(t) };
}

const connected = { event: 'bridge://connection', payload: { state: 'connected' } };

describe('HTTP transport', () => {
  it('sends the call with the token and unwraps the answer', async () => {
    const fetch = vi.fn(async () => jsonResponse({ ok: true, value: [1, 2] }));
    const transport = createHttpTransport({ token: 'secret', fetch });
    await expect(transport.invoke('list_networks', { request: { db_path: '/a.db' } })).resolves.toEqual([1, 2]);
    const [path, init] = fetch.mock.calls[0] as unknown as [string, RequestInit];
    expect(path).toBe(INVOKE_PATH);
    expect(init.method).toBe('POST');
    expect((init.headers as Record<string, string>)[TOKEN_HEADER]).toBe('secret');
    expect(JSON.parse(init.body as string)).toEqual({ cmd: 'list_networks', args: { request: { db_path: '/a.db' } } });
  });

  it.each([
    ['an error answer', jsonResponse({ ok: false, error: 'Failed to open database at /a.db: no such file' }), 'Failed to open database at /a.db: no such file'],
    ['a refusal', jsonResponse('Unauthorized: open the address that `voltaryne serve` printed', 401), 'Unauthorized: open the address that `voltaryne serve` printed'],
  ])('rejects with the text of %s', async (_, response, text) => {
    const transport = createHttpTransport({ token: 't', fetch: async () => response });
    await expect(transport.invoke('x', {})).rejects.toBe(text);
  });

  it('rejects plainly when the server is gone', async () => {
    const transport = createHttpTransport({ token: 't', fetch: async () => Promise.reject(new TypeError('Failed to fetch')) });
    await expect(transport.invoke('x', {})).rejects.toBe('Voltaryne is not reachable: TypeError: Failed to fetch');
  });

  it('sends the token first on the event stream, then delivers the events in order', () => {
    const { sockets, seen } = socketTransport('t1');
    expect(sockets).toHaveLength(1);
    expect(sockets[0].url).toBe('ws://127.0.0.1:4000/bridge/events');
    sockets[0].open();
    expect(sockets[0].sent).toEqual(['t1']);
    sockets[0].receive(connected);
    sockets[0].receive({ event: 'main-log', payload: 'a' });
    sockets[0].receive({ event: 'log://log', payload: { message: 'm', level: 3 } });
    sockets[0].onmessage?.(new MessageEvent('message', { data: 'not json' }));
    expect(seen).toEqual([
      ['bridge://connection', { state: 'connected' }],
      ['main-log', 'a'],
      ['log://log', { message: 'm', level: 3 }],
    ]);
  });

  it('says when the server is gone, keeps trying, and says when it is back', async () => {
    const { sockets, seen } = socketTransport('t1');
    sockets[0].open();
    sockets[0].receive(connected);
    sockets[0].end(1006);
    expect(seen.at(-1)).toEqual(['bridge://connection', { state: 'lost' }]);
    await vi.waitFor(() => expect(sockets).toHaveLength(2));
    sockets[1].end(1006); // still gone: said once
    await vi.waitFor(() => expect(sockets).toHaveLength(3));
    sockets[2].open();
    sockets[2].receive(connected);
    expect(seen.map(([, p]) => (p as { state: string }).state)).toEqual(['connected', 'lost', 'connected']);
    expect(sockets[2].sent).toEqual(['t1']);
  });

  it('stops asking with a refused token, and starts again with a pasted one', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const fetch = vi.fn(async () => jsonResponse({ ok: true, value: null }));
    const { transport, sockets, seen, pasteToken } = socketTransport('old', fetch);
    sockets[0].open();
    sockets[0].end(UNAUTHORIZED_CLOSE, 'Unauthorized: open the address that `voltaryne serve` printed');
    expect(seen).toEqual([['bridge://connection', { state: 'refused' }]]);
    await new Promise((r) => setTimeout(r, 30));
    expect(sockets).toHaveLength(1);

    pasteToken('new');
    expect(sockets).toHaveLength(2);
    sockets[1].open();
    expect(sockets[1].sent).toEqual(['new']);
    sockets[1].receive(connected);
    expect(seen.at(-1)).toEqual(['bridge://connection', { state: 'connected' }]);
    await transport.invoke('get_log_directory', {});
    const [, init] = fetch.mock.calls[0] as unknown as [string, RequestInit];
    expect((init.headers as Record<string, string>)[TOKEN_HEADER]).toBe('new');
  });

  it('without a token says so, asks nothing, and connects once a token is pasted', async () => {
    const fetch = vi.fn(async () => jsonResponse({ ok: true, value: null }));
    const { transport, sockets, seen, pasteToken } = socketTransport(null, fetch);
    expect(seen).toEqual([['bridge://connection', { state: 'missing' }]]);
    expect(sockets).toHaveLength(0);
    await expect(transport.invoke('get_log_directory', {})).rejects.toBe(MISSING_TOKEN);
    expect(fetch).not.toHaveBeenCalled();

    pasteToken('t1');
    sockets[0].open();
    expect(sockets[0].sent).toEqual(['t1']);
    sockets[0].receive(connected);
    expect(seen.at(-1)).toEqual(['bridge://connection', { state: 'connected' }]);
  });

  it('a new token replaces a live stream; the old one is closed and forgotten', () => {
    const { sockets, seen, pasteToken } = socketTransport('old');
    sockets[0].open();
    sockets[0].receive(connected);
    pasteToken('new');
    expect(sockets[0].closed).toBe(true);
    sockets[0].end(1000);
    sockets[0].receive({ event: 'main-log', payload: 'late' });
    expect(seen).toEqual([['bridge://connection', { state: 'connected' }]]);
    expect(sockets).toHaveLength(2);
  });
});

describe('the token in the address', () => {
  it('is taken from the fragment, kept for reloads and cleared from the address', () => {
    window.history.replaceState(null, '', '/index.html#token=abc123');
    expect(takeToken(window)).toBe('abc123');
    expect(window.location.hash).toBe('');
    expect(takeToken(window)).toBe('abc123');
  });

  it('is taken again when a new address is pasted into the tab', () => {
    const tokens: string[] = [];
    watchToken(window, (t) => tokens.push(t));
    window.location.hash = '#token=fresh';
    window.dispatchEvent(new HashChangeEvent('hashchange'));
    window.location.hash = '#section';
    window.dispatchEvent(new HashChangeEvent('hashchange'));
    expect(tokens).toEqual(['fresh']);
    expect(window.location.hash).toBe('#section');
    expect(takeToken(window)).toBe('fresh');
  });
});
