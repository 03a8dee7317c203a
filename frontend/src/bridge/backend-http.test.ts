import { describe, expect, it, vi } from 'vitest';
import { BACKEND_TOKEN_HEADER, createBackendHttp } from './backend-http';

// A backend that admits only `token`; records what each request carried.
function fakeBackend(token: { value: string }) {
  const seen: { url: string; header: string | undefined }[] = [];
  const fetchImpl = vi.fn(async (url: RequestInfo | URL, init?: RequestInit) => {
    const header = (init?.headers as Record<string, string> | undefined)?.[BACKEND_TOKEN_HEADER];
    seen.push({ url: String(url), header });
    return new Response(header === token.value ? '{"jobs":[]}' : 'Unauthorized', { status: header === token.value ? 200 : 401 });
  });
  return { fetchImpl: fetchImpl as unknown as typeof fetch, seen };
}

describe('the page’s requests to the backend', () => {
  it('carry the token the application gives, in a header and never in the URL', async () => {
    const token = { value: 'launch-1' };
    const { fetchImpl, seen } = fakeBackend(token);
    const getToken = vi.fn(async () => token.value);
    const http = createBackendHttp(fetchImpl, getToken);
    const first = await http.request('GET', 'http://127.0.0.1:8000/api/jobs', 1000);
    const second = await http.request('DELETE', 'http://127.0.0.1:8000/api/jobs/a', 1000);
    expect([first.status, second.status]).toEqual([200, 200]);
    expect(await first.json()).toEqual({ jobs: [] });
    expect(seen.map((s) => s.header)).toEqual(['launch-1', 'launch-1']);
    expect(seen.every((s) => !s.url.includes('launch-1'))).toBe(true);
    expect(getToken).toHaveBeenCalledTimes(1);
  });

  it('ask for the token again once when a restarted backend refuses the old one', async () => {
    const token = { value: 'launch-1' };
    const { fetchImpl, seen } = fakeBackend(token);
    const getToken = vi.fn(async () => token.value);
    const http = createBackendHttp(fetchImpl, getToken);
    await http.request('GET', 'http://127.0.0.1:8000/health', 1000);
    token.value = 'launch-2';
    expect((await http.request('GET', 'http://127.0.0.1:8000/health', 1000)).status).toBe(200);
    expect(seen.map((s) => s.header)).toEqual(['launch-1', 'launch-1', 'launch-2']);

    // A token the backend never takes: one more ask, then its 401 is the answer.
    getToken.mockImplementation(async () => 'stale');
    token.value = 'launch-3';
    expect((await http.request('GET', 'http://127.0.0.1:8000/health', 1000)).status).toBe(401);
    expect(getToken).toHaveBeenCalledTimes(3);
  });

  it('fail with the application’s error when it cannot give the token, and ask again next time', async () => {
    const token = { value: 'launch-1' };
    const { fetchImpl } = fakeBackend(token);
    const getToken = vi.fn().mockRejectedValueOnce('The backend service is not running').mockResolvedValue('launch-1');
    const http = createBackendHttp(fetchImpl, getToken);
    await expect(http.request('GET', 'http://127.0.0.1:8000/health', 1000)).rejects.toThrow('The backend service is not running');
    expect((await http.request('GET', 'http://127.0.0.1:8000/health', 1000)).status).toBe(200);
  });
});
