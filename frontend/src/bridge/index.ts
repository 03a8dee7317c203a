// The one module through which the page talks to the native side and to the
// analysis backend. Nothing outside src/bridge touches a transport, fetch or
// EventSource (ESLint enforces it).
//
//   import { command, listen } from '@/bridge';
//   const networks = await command('list_networks', { request: { db_path } });
//   const unlisten = await listen<string>('main-log', (e) => show(e.payload));
//
// Native commands go through the typed catalogue (commands/): a failed
// command rejects with its error text (a string). The transport — the
// desktop window's message channel or browser mode's HTTP — is picked in
// instance.ts from the page's own address.
import { replacePageDialogs } from './page-dialogs';
import { bridge } from './instance';
import type { EventCallback, UnlistenFn } from './types';
import type { Bridge } from './bridge';

export type {
  Bridge,
  DialogFilter,
  MessageKind,
  MessageOptions,
  OpenDialogOptions,
  QuestionOptions,
  SaveDialogOptions,
  Theme,
  UpdateDownloadEvent,
  UpdateHandle,
  UpdateInstallReport,
} from './bridge';
export { UPDATER_DOWNLOAD_EVENT } from './bridge';
export type { EventCallback, NativeEvent, UnlistenFn } from './types';
export { WINDOW_SCHEME } from './instance';
export * from './commands';
export { backendHttp, type BackendHttp, type BackendResponse } from './backend-http';
export {
  NATIVE_EVENTS,
  ptyOutputEvent,
  type ConnectionState,
  type NativeEventName,
  type NativeEventPayloads,
} from './native-events';

/** Subscribes to a native event; resolves to the function that ends the subscription. */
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
 * Asks a yes/no question and resolves to the answer: the native message
 * dialog in the window, the page's own confirmation where none can be shown
 * (installPageDialogs). The page asks only through this (ESLint refuses the
 * DOM's confirm elsewhere): `if (await confirm('Delete the bus?')) ...`.
 */
export function confirm(message: string): Promise<boolean> {
  // The page's confirm, which installPageDialogs made the native question.
  return Promise.resolve(window.confirm(message) as unknown as boolean | Promise<boolean>);
}

/** Makes the page's alert and confirm native dialogs (confirm then answers asynchronously). */
export function installPageDialogs(): void {
  replacePageDialogs(window, dialog);
}
/**
 * True in the desktop window, whose file dialogs are the system's own; false
 * in browser mode, where no native dialog can be shown.
 */
export function hasNativeDialogs(): boolean {
  return bridge().transportKind === 'webkit';
}
export const appWindow: Bridge['appWindow'] = { setTheme: (theme) => bridge().appWindow.setTheme(theme) };
export const processControl: Bridge['processControl'] = {
  exit: (code) => bridge().processControl.exit(code),
  relaunch: () => bridge().processControl.relaunch(),
};
export const updater: Bridge['updater'] = {
  check: () => bridge().updater.check(),
  download: (update, onEvent) => bridge().updater.download(update, onEvent),
  install: (update) => bridge().updater.install(update),
  downloadAndInstall: (update, onEvent) => bridge().updater.downloadAndInstall(update, onEvent),
};
