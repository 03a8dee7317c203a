// The native events the page subscribes to, with their payloads.
import type { BackendExit } from './commands/records';

/**
 * How the page's connection to the native side stands. Only browser mode
 * sends it (the window's page is always connected): "lost" when the server
 * is gone, "missing" when the tab's address carries no token, "refused"
 * when the tab's token is not the running server's, "connected" once the
 * events flow. A listener is told the latest state when it subscribes.
 */
export const CONNECTION_EVENT = 'bridge://connection';
export type ConnectionState = 'connected' | 'lost' | 'missing' | 'refused';

export const NATIVE_EVENTS = {
  BACKEND_LOG: 'backend-log',
  BACKEND_ERROR: 'backend-error',
  BACKEND_TERMINATED: 'backend-terminated',
  MAIN_LOG: 'main-log',
  /** Never sent by the native side: the directory widget's listener waits for a sender (events/table.ts). */
  BULK_IMPORT_SUCCESS: 'bulk-import-success',
  /** The application log's records (the logging plugin's web-view sink). */
  LOG_RECORD: 'log://log',
  CONNECTION: CONNECTION_EVENT,
} as const;

export type NativeEventName = (typeof NATIVE_EVENTS)[keyof typeof NATIVE_EVENTS];

export interface NativeEventPayloads {
  'backend-log': string;
  'backend-error': string;
  'backend-terminated': BackendExit;
  'main-log': string;
  'bulk-import-success': { dbPath: string };
  'log://log': { message: string; level: number };
  'bridge://connection': { state: ConnectionState };
}

/** The event of one terminal session's output. */
export const ptyOutputEvent = (ptyId: string) => `pty-output-${ptyId}`;
