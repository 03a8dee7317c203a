// Browser mode's transport: the page was served by `voltaryne serve` and
// talks to it on the same origin — calls as HTTP requests, events over one
// WebSocket (which, unlike a held HTTP response, does not count against the
// browser's six connections per address, so any number of tabs can be open).
// Both carry the per-launch token that came in the address `voltaryne serve`
// printed (in its fragment, so that it never travels in a request line or a
// Referer): each call in a header, the WebSocket as its first message.
//
// The transport tells the page how its connection stands, as the native
// event "bridge://connection" {state}: "connected" (sent by the server once
// the token is accepted), "lost" (the server is gone; the transport keeps
// trying), "missing" (the tab was opened without a token, as when its
// address was copied from the address bar, which drops it) or "refused" (the
// token is not the running server's: the address is from an earlier
// launch). A tab without a token makes no request until it has one. Pasting the new address into the tab changes
// only its fragment; the transport takes the new token from it.
import { errorText, parseEventEnvelope } from './envelope';
import { CONNECTION_EVENT, type ConnectionState } from './native-events';
import type { InvokeArgs, Transport } from './types';

export const TOKEN_HEADER = 'X-Voltaryne-Token';
export const INVOKE_PATH = '/bridge/invoke';
export const EVENTS_PATH = '/bridge/events';
/** The close code of an event stream whose token was refused. */
export const UNAUTHORIZED_CLOSE = 4401;
const TOKEN_STORAGE_KEY = 'voltaryne.bridge-token';
/** What a call answers while the tab has no token. */
export const MISSING_TOKEN = 'This tab’s address lacks the token of this launch of Voltaryne';

/**
 * The token in the address's fragment ("#token=..."), if there is one: kept
 * for reloads of this tab and removed from the address bar.
 */
export function tokenFromFragment(win: Window): string | null {
  const match = /(?:^#|&)token=([^&]+)/.exec(win.location.hash);
  if (!match) return null;
  const token = decodeURIComponent(match[1]);
  try {
    win.sessionStorage.setItem(TOKEN_STORAGE_KEY, token);
  } catch {
    // Storage may be disabled; the token still serves this page.
  }
  win.history.replaceState(null, '', win.location.pathname + win.location.search);
  return token;
}

/** The token of the address this tab was opened with, or kept from before a reload. */
export function takeToken(win: Window): string | null {
  const fresh = tokenFromFragment(win);
  if (fresh) return fresh;
  try {
    return win.sessionStorage.getItem(TOKEN_STORAGE_KEY);
  } catch {
    return null;
  }
}

/** Calls `update` with each new token pasted into the tab's address. */
export function watchToken(win: Window, update: (token: string) => void): void {
  win.addEventListener('hashchange', () => {
    const token = tokenFromFragment(win);
    if (token) update(token);
  });
}

/** What the transport uses of a WebSocket. */
export interface EventSocket {
  onopen: ((event: Event) => void) | null;
  onmessage: ((event: MessageEvent) => void) | null;
  onclose: ((event: CloseEvent) => void) | null;
  send(data: string): void;
  close(): void;
}

export interface HttpTransportOptions {
  token: string | null;
  fetch?: typeof fetch;
  /** The address of the event stream; by default the page's own host. */
  eventsUrl?: string;
  openSocket?: (url: string) => EventSocket;
  /** Registers the function that takes a new token (see watchToken). */
  onNewToken?: (update: (token: string) => void) => void;
  openWindow?: (url: string) => void;
  /** Wait before connecting the event stream again after it ended. */
  reconnectDelayMs?: number;
}

function defaultEventsUrl(): string {
  return `${window.location.protocol === 'https:' ? 'wss:' : 'ws:'}//${window.location.host}${EVENTS_PATH}`;
}

export function createHttpTransport(options: HttpTransportOptions): Transport {
  const doFetch = options.fetch ?? ((input, init) => fetch(input, init));
  const openSocket = options.openSocket ?? ((url: string) => new WebSocket(url));
  const reconnectDelay = options.reconnectDelayMs ?? 1000;
  let token = options.token;
  const tokenHeaders = (): Record<string, string> => (token ? { [TOKEN_HEADER]: token } : {});

  return {
    kind: 'http',
    async invoke(cmd: string, args: InvokeArgs) {
      if (!token) throw MISSING_TOKEN;
      let response: Response;
      try {
        response = await doFetch(INVOKE_PATH, {
          method: 'POST',
          headers: { ...tokenHeaders(), 'Content-Type': 'application/json' },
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
      let socket: EventSocket | null = null;
      let retry: ReturnType<typeof setTimeout> | null = null;
      let state: ConnectionState | null = null;
      const report = (next: ConnectionState) => {
        if (next === state) return;
        state = next;
        deliver(CONNECTION_EVENT, { state: next });
      };

      const open = () => {
        retry = null;
        if (!token) {
          report('missing');
          return;
        }
        const ws = openSocket(options.eventsUrl ?? defaultEventsUrl());
        socket = ws;
        ws.onopen = () => ws.send(token ?? '');
        ws.onmessage = (message) => {
          if (socket !== ws || typeof message.data !== 'string') return;
          const envelope = parseEventEnvelope(message.data);
          if (!envelope) return;
          if (envelope.event === CONNECTION_EVENT) report('connected');
          else deliver(envelope.event, envelope.payload);
        };
        ws.onclose = (event) => {
          if (socket !== ws) return; // replaced by a connection with a new token
          socket = null;
          if (event.code === UNAUTHORIZED_CLOSE) {
            // Asking again with the same token is no use; a new one reopens it.
            console.error(`❌ [bridge] native events refused: ${event.reason}`);
            report('refused');
            return;
          }
          report('lost');
          retry = setTimeout(open, reconnectDelay);
        };
      };

      options.onNewToken?.((next) => {
        token = next;
        if (retry) clearTimeout(retry);
        const old = socket;
        socket = null;
        old?.close();
        open();
      });
      open();
    },
    async openUrl(url) {
      (options.openWindow ?? ((u: string) => window.open(u, '_blank', 'noopener,noreferrer')))(url);
    },
  };
}
