// Browser mode's transport: the page was served by `voltaryne serve` and
// talks to it over HTTP on the same origin. Every bridge request carries the
// per-launch token that came in the address `voltaryne serve` printed
// (its fragment, so that it never travels in a request line or a Referer).
import { errorText, parseEventEnvelope } from './envelope';
import { EventStreamParser } from './sse';
import type { InvokeArgs, Transport } from './types';

export const TOKEN_HEADER = 'X-Voltaryne-Token';
export const INVOKE_PATH = '/bridge/invoke';
export const EVENTS_PATH = '/bridge/events';
const TOKEN_STORAGE_KEY = 'voltaryne.bridge-token';

/**
 * Takes the token from the address's fragment ("#token=..."), keeps it for
 * reloads of this tab and removes it from the address bar.
 */
export function takeToken(win: Window): string | null {
  const match = /(?:^#|&)token=([^&]+)/.exec(win.location.hash);
  if (match) {
    const token = decodeURIComponent(match[1]);
    try {
      win.sessionStorage.setItem(TOKEN_STORAGE_KEY, token);
    } catch {
      // Storage may be disabled; the token still serves this page.
    }
    win.history.replaceState(null, '', win.location.pathname + win.location.search);
    return token;
  }
  try {
    return win.sessionStorage.getItem(TOKEN_STORAGE_KEY);
  } catch {
    return null;
  }
}

export interface HttpTransportOptions {
  token: string | null;
  fetch?: typeof fetch;
  openWindow?: (url: string) => void;
  /** Wait before reconnecting the event stream after it ended. */
  reconnectDelayMs?: number;
}

export function createHttpTransport(options: HttpTransportOptions): Transport {
  const doFetch = options.fetch ?? ((input, init) => fetch(input, init));
  const headers = (): Record<string, string> => (options.token ? { [TOKEN_HEADER]: options.token } : {});
  const reconnectDelay = options.reconnectDelayMs ?? 1000;

  // Resolves when the stream ends; false when it was refused for good.
  const readEvents = async (deliver: (name: string, payload: unknown) => void): Promise<boolean> => {
    const response = await doFetch(EVENTS_PATH, { headers: headers(), cache: 'no-store' });
    if (response.status === 401 || response.status === 403) {
      console.error(`❌ [bridge] native events refused: ${await response.text()}`);
      return false;
    }
    if (!response.ok || !response.body) throw new Error(`event stream refused: ${response.status}`);
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    const parser = new EventStreamParser();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return true;
      for (const data of parser.push(decoder.decode(value, { stream: true }))) {
        const envelope = parseEventEnvelope(data);
        if (envelope) deliver(envelope.event, envelope.payload);
      }
    }
  };

  return {
    kind: 'http',
    async invoke(cmd: string, args: InvokeArgs) {
      let response: Response;
      try {
        response = await doFetch(INVOKE_PATH, {
          method: 'POST',
          headers: { ...headers(), 'Content-Type': 'application/json' },
          body: JSON.stringify({ cmd, args }),
        });
      } catch (error) {
        throw `Voltaryne is not reachable: ${String(error)}`;
      }
      const text = await response.text();
      if (!response.ok) throw text || `Request refused (HTTP ${response.status})`;
      const answer = JSON.parse(text) as { ok: boolean; value?: unknown; error?: unknown };
      if (!answer.ok) throw errorText(answer.error);
      return answer.value;
    },
    connect(deliver) {
      const loop = async (): Promise<void> => {
        for (;;) {
          try {
            if (!(await readEvents(deliver))) return;
          } catch (error) {
            console.warn('⚠️ [bridge] event stream interrupted:', error);
          }
          await new Promise((resolve) => setTimeout(resolve, reconnectDelay));
        }
      };
      void loop();
    },
    async openUrl(url) {
      (options.openWindow ?? ((u: string) => window.open(u, '_blank', 'noopener,noreferrer')))(url);
    },
  };
}
