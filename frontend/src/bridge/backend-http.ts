// The page's own HTTP requests to the analysis backend: the
// health check, the job list and deleting a job, each with a time-out. The
// base URL comes from `get_backend_base_url`.
//
// Every request carries the backend's token in the X-Voltaryne-Token header
// (the backend admits no caller without it, the page included). The page
// asks the application for it with `get_backend_token`, never reads it from
// a URL, and asks again once when the backend refuses it (401): a restarted
// backend has a new token.
import { command } from './commands';

export interface BackendResponse {
  ok: boolean;
  status: number;
  json(): Promise<unknown>;
}

export interface BackendHttp {
  /** Rejects on a network error or when the time-out passes (an Error naming it). */
  request(method: 'GET' | 'DELETE', url: string, timeoutMs: number): Promise<BackendResponse>;
}

export const BACKEND_TOKEN_HEADER = 'X-Voltaryne-Token';

export function createBackendHttp(
  fetchImpl: typeof fetch = (...a) => fetch(...a),
  getToken: () => Promise<string> = () => command('get_backend_token'),
): BackendHttp {
  let token: Promise<string> | null = null;
  const currentToken = () => {
    token ??= getToken().catch((error: unknown) => {
      token = null;
      throw error instanceof Error ? error : new Error(String(error));
    });
    return token;
  };

  const send = async (method: 'GET' | 'DELETE', url: string, signal: AbortSignal) => {
    const value = await currentToken();
    const headers: Record<string, string> = value ? { [BACKEND_TOKEN_HEADER]: value } : {};
    return { response: await fetchImpl(url, { method, headers, signal }), sent: value };
  };

  return {
    async request(method, url, timeoutMs) {
      const controller = new AbortController();
      const timer = setTimeout(() => controller.abort(), timeoutMs);
      try {
        const first = await send(method, url, controller.signal);
        let response = first.response;
        if (response.status === 401) {
          // Only one fresh ask per token: a backend that refuses the new one too answers 401.
          if ((await currentToken()) === first.sent) token = null;
          response = (await send(method, url, controller.signal)).response;
        }
        return { ok: response.ok, status: response.status, json: () => response.json() };
      } catch (error) {
        if (controller.signal.aborted) throw new Error(`Request timed out after ${timeoutMs} ms: ${method} ${url}`, { cause: error });
        throw error instanceof Error ? error : new Error(String(error));
      } finally {
        clearTimeout(timer);
      }
    },
  };
}

export const backendHttp: BackendHttp = createBackendHttp();
