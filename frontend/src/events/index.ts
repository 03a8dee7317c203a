// The page's in-page events:
//   1. the event bus (`eventBus`), typed by its fixed table of names;
//   2. window events: custom DOM events on the window, used as signals and
//      as request/answer pairs between components that hold no reference to
//      each other;
//   3. the identifier of an open network (`networkKey`) and the small
//      local-storage object `LocalUserSettings`.
// The table of names and payloads, with who sends and hears each, is
// table.ts; the native events (sent by the native side) are declared with
// the bridge: NATIVE_EVENTS in '@/bridge'.
import type { BusEventName, BusEventPayloads, WindowEventDetails } from './table';

export * from './table';

// ---------------------------------------------------------------------------
// 1. The event bus.

export interface BusEvent<N extends BusEventName = BusEventName> {
  type: N;
  payload: BusEventPayloads[N];
  /** Milliseconds since 1970 when emit ran. */
  timestamp: number;
}

export type BusHandler<N extends BusEventName> = (event: BusEvent<N>) => void;

/** Payload argument: optional for the names that carry nothing. */
type PayloadParams<N extends BusEventName> = undefined extends BusEventPayloads[N]
  ? [payload?: BusEventPayloads[N]]
  : [payload: BusEventPayloads[N]];

export class EventBus {
  private readonly handlers = new Map<string, Set<BusHandler<never>>>();

  /** Subscribes; a handler is held once per name. Returns the function that unsubscribes it. */
  on<N extends BusEventName>(name: N, handler: BusHandler<N>): () => void {
    let set = this.handlers.get(name);
    if (!set) {
      set = new Set();
      this.handlers.set(name, set);
    }
    set.add(handler as BusHandler<never>);
    return () => this.off(name, handler);
  }

  off<N extends BusEventName>(name: N, handler: BusHandler<N>): void {
    const set = this.handlers.get(name);
    if (!set) return;
    set.delete(handler as BusHandler<never>);
    if (set.size === 0) this.handlers.delete(name);
  }

  /** Calls every handler of the name synchronously, in subscription order; a throwing handler is logged and skipped. */
  emit<N extends BusEventName>(name: N, ...params: PayloadParams<N>): void {
    const set = this.handlers.get(name);
    if (!set) return;
    const event = { type: name, payload: params[0], timestamp: Date.now() } as BusEvent<N>;
    for (const handler of [...set]) {
      try {
        (handler as BusHandler<N>)(event);
      } catch (error) {
        console.error(`📡 EventBus: Error in listener for '${name}':`, error);
      }
    }
  }

  getListenerCount(name?: BusEventName): number {
    if (name !== undefined) return this.handlers.get(name)?.size ?? 0;
    let total = 0;
    for (const set of this.handlers.values()) total += set.size;
    return total;
  }

  getEventTypes(): BusEventName[] {
    return [...this.handlers.keys()] as BusEventName[];
  }
}

/** The page's one bus. */
export const eventBus = new EventBus();

// ---------------------------------------------------------------------------
// 2. Window events.

export type WindowEventName = keyof WindowEventDetails;

type DetailParams<N extends WindowEventName> = undefined extends WindowEventDetails[N]
  ? [detail?: WindowEventDetails[N]]
  : [detail: WindowEventDetails[N]];

/** Dispatches a window event; listeners run before this returns. */
export function dispatchWindowEvent<N extends WindowEventName>(name: N, ...params: DetailParams<N>): void {
  window.dispatchEvent(new CustomEvent(name, { detail: params[0] }));
}

/** Listens to a window event; returns the function that stops listening. */
export function onWindowEvent<N extends WindowEventName>(
  name: N,
  handler: (detail: WindowEventDetails[N]) => void,
): () => void {
  const listener = (event: Event) => handler((event as CustomEvent<WindowEventDetails[N]>).detail);
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}

/**
 * A request/answer pair: subscribes to the answer, dispatches the question,
 * and resolves with the first answer, or with undefined when none came
 * within the wait or the asker gave up (`signal` aborted: it stops listening
 * and waiting at once).
 */
export function askWindow<Q extends WindowEventName, A extends WindowEventName>(
  question: Q,
  answer: A,
  waitMs: number,
  signal?: AbortSignal,
): Promise<WindowEventDetails[A] | undefined> {
  return new Promise((resolve) => {
    let done = false;
    const finish = (value: WindowEventDetails[A] | undefined) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      stop();
      signal?.removeEventListener('abort', giveUp);
      resolve(value);
    };
    const giveUp = () => finish(undefined);
    const stop = onWindowEvent(answer, (detail) => finish(detail));
    const timer = setTimeout(giveUp, waitMs);
    if (signal?.aborted) return giveUp();
    signal?.addEventListener('abort', giveUp);
    window.dispatchEvent(new CustomEvent(question));
  });
}

// ---------------------------------------------------------------------------
// 3. The network key and the local user settings.

/** dbPath + ":" + the network's id. */
export function networkKey(dbPath: string, networkId: number): string {
  return `${dbPath}:${networkId}`;
}

/** Taken apart at the LAST colon (a Windows path holds one after its drive letter); null without a colon. */
export function parseNetworkKey(key: string): { dbPath: string; networkId: number } | null {
  const at = key.lastIndexOf(':');
  if (at < 0) return null;
  return { dbPath: key.slice(0, at), networkId: Number.parseInt(key.slice(at + 1), 10) };
}

export const LOCAL_USER_SETTINGS_KEY = 'voltaryne_user_settings';

export interface LocalUserSettings {
  theme: string;
  mapStyle: string;
  sidebarWidth: number;
  rightPanelWidth: number;
  bottomPanelHeight: number;
  api_provider?: string;
  /** Read from objects stored earlier; never written (the key lives in the protected store). */
  api_key?: string;
  [other: string]: unknown;
}

export const DEFAULT_LOCAL_USER_SETTINGS: Readonly<LocalUserSettings> = Object.freeze({
  theme: 'dark',
  mapStyle: 'satellite',
  sidebarWidth: 300,
  rightPanelWidth: 400,
  bottomPanelHeight: 200,
});

export function loadLocalUserSettings(storage: Storage = window.localStorage): LocalUserSettings {
  const text = storage.getItem(LOCAL_USER_SETTINGS_KEY);
  if (text === null) return { ...DEFAULT_LOCAL_USER_SETTINGS };
  try {
    return JSON.parse(text) as LocalUserSettings;
  } catch (error) {
    console.warn('Failed to parse stored user settings:', error);
    return { ...DEFAULT_LOCAL_USER_SETTINGS };
  }
}

export function saveLocalUserSettings(settings: LocalUserSettings, storage: Storage = window.localStorage): void {
  const { api_key: _dropped, ...kept } = settings;
  void _dropped;
  storage.setItem(LOCAL_USER_SETTINGS_KEY, JSON.stringify(kept));
}
