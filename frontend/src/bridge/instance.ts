// The page's one bridge. It is made on first use over the transport that the
// page's address calls for; tests install a bridge over the fake transport
// (fake.ts) instead, through the same Bridge interface.
import { createBridge, type Bridge } from './bridge';
import { createHttpTransport, takeToken, watchToken } from './http';
import type { Transport } from './types';
import { createWebKitTransport } from './webkit';

/** The page of the desktop window is served on the application's own scheme. */
export const WINDOW_SCHEME = 'voltaryne:';

export function pickTransport(win: Window): Transport {
  if (win.location.protocol === WINDOW_SCHEME) return createWebKitTransport(win);
  return createHttpTransport({ token: takeToken(win), onNewToken: (update) => watchToken(win, update) });
}

let instance: Bridge | null = null;

/** The page's bridge, created on first use. */
export function bridge(): Bridge {
  instance ??= createBridge(pickTransport(window));
  return instance;
}

/** Puts a bridge in place of the page's own (tests); null forgets it. */
export function installBridge(next: Bridge | null): void {
  instance = next;
}
