import { describe, expect, it, vi } from 'vitest';
import { createHttpTransport, EVENTS_PATH, INVOKE_PATH, takeToken, TOKEN_HEADER } from './http';

function jsonResponse(body: unknown, status = 200): Response {
  return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });
}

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
    const transport = createHttpTransport({ token: null, fetch: async () => response });
    await expect(transport.invoke('x', {})).rejects.toBe(text);
  });

  it('reads events from the stream, split anywhere', async () => {
    const chunks = [': connected\n\ndata: {"event":"main-log",', '"payload":"a"}\r\n\r', '\ndata: {"event":"log://log","payload":{"level":3}}\n\n'];
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        for (const c of chunks) controller.enqueue(new TextEncoder().encode(c));
        controller.close();
      },
    });
    const fetch = vi.fn(async (path: string) => {
      expect(path).toBe(EVENTS_PATH);
      return new Response(body);
    });
    const transport = createHttpTransport({ token: 't', fetch: fetch as unknown as typeof globalThis.fetch, reconnectDelayMs: 60_000 });
    const seen: [string, unknown][] = [];
    await new Promise<void>((resolve) => {
      transport.connect((name, payload) => {
        seen.push([name, payload]);
        if (seen.length === 2) resolve();
      });
    });
    expect(seen).toEqual([
      ['main-log', 'a'],
      ['log://log', { level: 3 }],
    ]);
  });

  it('takes the token from the fragment, keeps it for reloads and clears the address', () => {
    window.history.replaceState(null, '', '/index.html#token=abc123');
    expect(takeToken(window)).toBe('abc123');
    expect(window.location.hash).toBe('');
    expect(takeToken(window)).toBe('abc123');
  });
});

describe('HTTP transport without a valid token', () => {
  it('stops asking for events once they are refused', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const fetch = vi.fn(async () => new Response('Unauthorized', { status: 401 }));
    const transport = createHttpTransport({ token: null, fetch, reconnectDelayMs: 1 });
    transport.connect(() => {});
    await new Promise((r) => setTimeout(r, 30));
    expect(fetch).toHaveBeenCalledTimes(1);
  });
});
