// The one module through which the page talks to the native side.
//
//   import { invoke, listen } from '@/bridge';
//   const dir = await invoke<string>('get_log_directory');
//   const unlisten = await listen<string>('main-log', (e) => show(e.payload));
//
// A failed command rejects with its error text (a string). The transport —
// the desktop window's message channel or browser mode's HTTP — is picked
// here from the page's own address; nothing else knows which one carries it.
import { createBridge, type Bridge } from './bridge';
import { createHttpTransport, takeToken } from './http';
import { replacePageDialogs } from './page-dialogs';
import type { EventCallback, InvokeArgs, Transport, UnlistenFn } from './types';
import { createWebKitTransport } from './webkit';

export type {
  Bridge,
  DialogFilter,
  MessageKind,
  MessageOptions,
  OpenDialogOptions,
  QuestionOptions,
  SaveDialogOptions,
  Theme,
} from './bridge';
export type { EventCallback, InvokeArgs, NativeEvent, UnlistenFn } from './types';

/** The page of the desktop window is served on the application's own scheme. */
export const WINDOW_SCHEME = 'voltaryne:';

export function pickTransport(win: Window): Transport {
  if (win.location.protocol === WINDOW_SCHEME) return createWebKitTransport(win);
  return createHttpTransport({ token: takeToken(win) });
}

let instance: Bridge | null = null;

/** The page's bridge, created on first use. */
export function bridge(): Bridge {
  instance ??= createBridge(pickTransport(window));
  return instance;
}

export function invoke<T = unknown>(cmd: string, args?: InvokeArgs): Promise<T> {
  return bridge().invoke<T>(cmd, args);
}
export function listen<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  return bridge().listen<T>(event, handler);
}
export function once<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  return bridge().once<T>(event, handler);
}
export function emit(event: string, payload?: unknown): Promise<void> {
  return bridge().emit(event, payload);
}

export const app: Bridge['app'] = {
  getName: () => bridge().app.getName(),
  getVersion: () => bridge().app.getVersion(),
  getIdentifier: () => bridge().app.getIdentifier(),
};
export const shell: Bridge['shell'] = { open: (url) => bridge().shell.open(url) };
export const fs: Bridge['fs'] = {
  remove: (path, options) => bridge().fs.remove(path, options),
  rename: (from, to) => bridge().fs.rename(from, to),
};
export const dialog: Bridge['dialog'] = {
  open: (options) => bridge().dialog.open(options),
  save: (options) => bridge().dialog.save(options),
  message: (message, options) => bridge().dialog.message(message, options),
  ask: (message, options) => bridge().dialog.ask(message, options),
  confirm: (message, options) => bridge().dialog.confirm(message, options),
};

/**
 * Makes the page's alert and confirm native dialogs. confirm then answers
 * asynchronously: `if (await confirm('Delete the bus?')) ...`.
 */
export function installPageDialogs(): void {
  replacePageDialogs(window, dialog);
}
export const appWindow: Bridge['appWindow'] = { setTheme: (theme) => bridge().appWindow.setTheme(theme) };
export const processControl: Bridge['processControl'] = {
  exit: (code) => bridge().processControl.exit(code),
  relaunch: () => bridge().processControl.relaunch(),
};
