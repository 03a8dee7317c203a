// The page's own HTTP requests to the analysis backend: the
// health check, the job list and deleting a job, each with a time-out. The
// base URL comes from `get_backend_base_url`.

export interface BackendResponse {
  ok: boolean;
  status: number;
  json(): Promise<unknown>;
}

export interface BackendHttp {
  /** Rejects on a network error or when the time-out passes (an Error naming it). */
  request(method: 'GET' | 'DELETE', url: string, timeoutMs: number): Promise<BackendResponse>;
}

export function createBackendHttp(fetchImpl: typeof fetch = (...a) => fetch(...a)): BackendHttp {
  return {
    async request(method, url, timeoutMs) {
      const controller = new AbortController();
      const timer = setTimeout(() => controller.abort(), timeoutMs);
      try {
        const response = await fetchImpl(url, { method, signal: controller.signal });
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
