// The bridge over one transport: commands, native events and the calls of
// the shell's plugins. index.ts builds the page's single instance.
import { EventRegistry } from './events';
import { CONNECTION_EVENT } from './native-events';
import type { EventCallback, InvokeArgs, Transport, UnlistenFn } from './types';

export type Theme = 'light' | 'dark';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export type MessageKind = 'info' | 'warning' | 'error';

export interface MessageOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
}

export interface QuestionOptions extends MessageOptions {
  cancelLabel?: string;
}

/** A newer release that the updater found: the handle to download and install it. */
export interface UpdateHandle {
  rid: number;
  version: string;
  current_version: string;
  date: string | null;
  body: string | null;
}

/** The updater's progress while it downloads a package. */
export type UpdateDownloadEvent =
  | { event: 'Started' }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/** What an installed update replaced; the new version runs after a restart. */
export interface UpdateInstallReport {
  version: string;
  folder: string;
  replaced: string[];
  restart_required: boolean;
}

/** The native event that carries every download's progress. */
export const UPDATER_DOWNLOAD_EVENT = 'updater://download';

interface NativeDownloadEvent {
  rid: number;
  event: 'Started' | 'Progress' | 'Finished';
  chunk_length: number | null;
}

// Only web addresses leave the application: a file:, mailto:, tel: or any
// other scheme could start a local program with the page's text.
const EXTERNAL_SCHEMES = ['http:', 'https:'];

export function createBridge(transport: Transport) {
  const registry = new EventRegistry();
  let connected = false;
  // How the connection stands is a state: a listener that comes after it
  // was reported is told it at once.
  let connection: unknown = undefined;
  const ensureConnected = () => {
    if (connected) return;
    connected = true;
    transport.connect((name, payload) => {
      if (name === CONNECTION_EVENT) connection = payload;
      registry.deliver(name, payload);
    });
  };

  const invoke = <T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> => {
    ensureConnected();
    return transport.invoke(cmd, args) as Promise<T>;
  };
  const plugin = <T = unknown>(name: string, cmd: string, args: InvokeArgs = {}): Promise<T> =>
    invoke<T>(`plugin:${name}|${cmd}`, args);

  const listen = async <T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> => {
    ensureConnected();
    const unlisten = registry.add(event, handler);
    if (event === CONNECTION_EVENT && connection !== undefined) handler({ event, payload: connection as T });
    return unlisten;
  };

  // Runs an updater command while its download's progress goes to `onEvent`.
  const withProgress = async <T>(
    update: UpdateHandle,
    cmd: string,
    onEvent: ((event: UpdateDownloadEvent) => void) | undefined,
  ): Promise<T> => {
    const unlisten = await listen<NativeDownloadEvent>(UPDATER_DOWNLOAD_EVENT, ({ payload }) => {
      if (payload.rid !== update.rid || !onEvent) return;
      if (payload.event === 'Progress') onEvent({ event: 'Progress', data: { chunkLength: payload.chunk_length ?? 0 } });
      else onEvent({ event: payload.event });
    });
    try {
      return await plugin<T>('updater', cmd, { rid: update.rid });
    } finally {
      unlisten();
    }
  };

  return {
    transportKind: transport.kind,
    invoke,
    listen,
    /** Like listen, for the first event only. */
    async once<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
      const unlisten = await listen<T>(event, (e) => {
        unlisten();
        handler(e);
      });
      return unlisten;
    },
    /** Sends an event to every page of the application, this one included. */
    emit: (event: string, payload?: unknown) => plugin<void>('event', 'emit', { event, payload: payload ?? null }),

    app: {
      getName: () => plugin<string>('app', 'name'),
      getVersion: () => plugin<string>('app', 'version'),
      getIdentifier: () => plugin<string>('app', 'identifier'),
    },
    shell: {
      /** Opens an http or https address in the user's browser; any other scheme is refused. */
      async open(url: string): Promise<void> {
        let scheme: string;
        try {
          scheme = new URL(url).protocol;
        } catch {
          throw `Not an address: ${url}`;
        }
        if (!EXTERNAL_SCHEMES.includes(scheme)) throw `Addresses of the scheme ${scheme} are not opened`;
        await transport.openUrl(url);
      },
    },
    fs: {
      remove: (path: string, options: { recursive?: boolean } = {}) =>
        plugin<void>('fs', 'remove', { path, options: { recursive: options.recursive ?? false } }),
      rename: (oldPath: string, newPath: string) => plugin<void>('fs', 'rename', { oldPath, newPath }),
    },
    dialog: {
      /** The chosen path (a list when `multiple`), or null when nothing was chosen. */
      open: (options: OpenDialogOptions = {}) => plugin<string | string[] | null>('dialog', 'open', { options }),
      save: (options: SaveDialogOptions = {}) => plugin<string | null>('dialog', 'save', { options }),
      message: (message: string, options: MessageOptions = {}) =>
        plugin<void>('dialog', 'message', { message, ...options }),
      /** True for Yes, false for No. */
      ask: (message: string, options: QuestionOptions = {}) => plugin<boolean>('dialog', 'ask', { message, ...options }),
      /** True for Ok, false for Cancel. */
      confirm: (message: string, options: QuestionOptions = {}) =>
        plugin<boolean>('dialog', 'confirm', { message, ...options }),
    },
    appWindow: {
      /** Light or dark window decorations; null follows the system. */
      setTheme: (theme: Theme | null) => plugin<void>('window', 'set_theme', { value: theme }),
    },
    processControl: {
      exit: (code = 0) => plugin<void>('process', 'exit', { code }),
      relaunch: () => plugin<void>('process', 'restart'),
    },
    updater: {
      /** The newer release at the configured endpoint, or null when there is none. */
      check: () => plugin<UpdateHandle | null>('updater', 'check'),
      /** Downloads the package and checks its signature; nothing is installed yet. */
      download: (update: UpdateHandle, onEvent?: (event: UpdateDownloadEvent) => void) =>
        withProgress<void>(update, 'download', onEvent),
      /** Installs a downloaded package beside the running executable. */
      install: (update: UpdateHandle) => plugin<UpdateInstallReport>('updater', 'install', { rid: update.rid }),
      downloadAndInstall: (update: UpdateHandle, onEvent?: (event: UpdateDownloadEvent) => void) =>
        withProgress<UpdateInstallReport>(update, 'download_and_install', onEvent),
    },
  };
}

export type Bridge = ReturnType<typeof createBridge>;
