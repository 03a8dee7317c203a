// The native events the page subscribes to, with their payloads.
import type { BackendExit } from './commands/records';

export const NATIVE_EVENTS = {
  BACKEND_LOG: 'backend-log',
  BACKEND_ERROR: 'backend-error',
  BACKEND_TERMINATED: 'backend-terminated',
  MAIN_LOG: 'main-log',
  BULK_IMPORT_SUCCESS: 'bulk-import-success',
  /** The application log's records (the logging plugin's web-view sink). */
  LOG_RECORD: 'log://log',
} as const;

export type NativeEventName = (typeof NATIVE_EVENTS)[keyof typeof NATIVE_EVENTS];

export interface NativeEventPayloads {
  'backend-log': string;
  'backend-error': string;
  'backend-terminated': BackendExit;
  'main-log': string;
  'bulk-import-success': { dbPath: string };
  'log://log': { message: string; level: number };
}

/** The event of one terminal session's output. */
export const ptyOutputEvent = (ptyId: string) => `pty-output-${ptyId}`;
