// The page's event table, in one place: the names of the event bus with
// the payload of each, and the window events with their detail. Beside each
// group, the names that nothing in this page sends (declared for a sender
// to come: they carry nothing now, and their listeners wait) and the names
// sent that nothing hears. events.test.ts reads the page's sources and fails
// when a mark no longer holds.
import type { JobStatus } from '@/bridge';

// Jobs, as the job queue holds them; they travel in job events.

/** pending -> running -> completed | failed | cancelled, as the backend names them. */
export type { JobStatus };

export interface QueueJob {
  job_id: string;
  type: string;
  name: string;
  status: JobStatus;
  progress: number;
  message: string | null;
  /** Milliseconds since 1970. */
  created_at: number;
  started_at?: number;
  completed_at?: number;
  error: string | null;
}

// ---------------------------------------------------------------------------
// The event bus.

export const EVENTS = {
  DATABASE_OPENED: 'database-opened',
  DATABASE_CLOSED: 'database-closed',
  DATABASE_MODIFIED: 'database-modified',
  NETWORK_OPENED: 'network-opened',
  NETWORK_CLOSED: 'network-closed',
  NETWORK_SELECTED: 'network-selected',
  NETWORK_MODIFIED: 'network-modified',
  NETWORK_COMPONENTS_CHANGED: 'network-components-changed',
  JOB_STARTED: 'job-started',
  JOB_COMPLETED: 'job-completed',
  JOB_FAILED: 'job-failed',
  JOB_CANCELLED: 'job-cancelled',
  IMPORT_COMPLETED: 'import-completed',
  EXPORT_COMPLETED: 'export-completed',
  DIRECTORY_CHANGED: 'directory-changed',
  FILE_CREATED: 'file-created',
  FILE_DELETED: 'file-deleted',
  REFRESH_REQUESTED: 'refresh-requested',
  REFRESH_ALL: 'refresh-all',
  COMPONENT_TABLE_OPENED: 'component-table-opened',
} as const;

export type BusEventName = (typeof EVENTS)[keyof typeof EVENTS];

/** The payload of a name that nothing sends (UNSENT_BUS_EVENTS): nothing. */
type Nothing = Record<string, never> | undefined;

interface JobPayload {
  job: QueueJob;
  jobType: string;
  jobName: string;
}

/** The payload of each bus event. */
export interface BusEventPayloads {
  'database-opened': { dbPath: string };
  'database-closed': Nothing;
  'database-modified': Nothing;
  'network-opened': { dbPath: string };
  'network-closed': { dbPath: string };
  'network-selected': Nothing;
  'network-modified': { job: QueueJob; jobName: string; reason: 'solve_completed' };
  /**
   * A component (or a network's GeoJSON layer, carrier, constraint) of the
   * network was added, changed or deleted (none named: any network).
   * shownIn: the query of the view that made the change and already shows it
   * (it is not read again).
   */
  'network-components-changed': { dbPath: string; networkId: number; shownIn?: readonly unknown[] } | undefined;
  'job-started': JobPayload;
  /** previousStatus is null for a job first seen already finished. */
  'job-completed': JobPayload & { previousStatus: JobStatus | null };
  'job-failed': JobPayload & { error: string | null; previousStatus: JobStatus | null };
  'job-cancelled': JobPayload & { previousStatus: JobStatus | null };
  'import-completed': { job: QueueJob; jobName: string };
  'export-completed': { job: QueueJob; jobName: string };
  'directory-changed': { directoryPath: string };
  'file-created': { filePath: string };
  'file-deleted': Nothing;
  'refresh-requested': Nothing;
  'refresh-all': JobPayload & { reason: 'job_completed' };
  'component-table-opened': Nothing;
}

/**
 * Bus names that nothing in this page sends: they carry nothing. The
 * listeners of "database-modified" and "directory-changed" (the query cache,
 * the directory widget) wait for a sender.
 */
export const UNSENT_BUS_EVENTS = [
  'database-closed',
  'database-modified',
  'network-selected',
  'directory-changed',
  'file-deleted',
  'refresh-requested',
  'component-table-opened',
] as const satisfies readonly BusEventName[];

/** Bus names sent that nothing in this page hears (the job queue announces every change of a job). */
export const UNHEARD_BUS_EVENTS = ['job-started', 'job-completed', 'job-failed', 'job-cancelled'] as const satisfies readonly BusEventName[];

// ---------------------------------------------------------------------------
// Window events.

export interface TimeAxisEditRequest {
  networkKey: string;
  dbPath: string;
  networkId: number;
  networkName: string;
  currentTimeAxis: { start: string | null; end: string | null; resolution: string | null };
}

/** Which network's settings to show, and for which scenario (null: the network's own). */
export interface NetworkSettingsRequest {
  dbPath: string;
  networkId: number;
  networkName: string;
  scenarioId: number | null;
}

export interface AvailableNetwork {
  id: number;
  name: string;
  dbPath: string;
  dbName: string;
}

/** The detail of each window event (undefined: none). */
export interface WindowEventDetails {
  'settings-updated': undefined;
  'get-current-directory': undefined;
  'current-directory-response': { currentPath: string };
  'netcdf-import-requested': { currentPath: string };
  'csv-import-requested': { currentPath: string };
  'excel-import-requested': undefined;
  'netcdf-export-requested': undefined;
  'csv-export-requested': undefined;
  'excel-export-requested': undefined;
  'scenario-changed': { networkKey: string; scenarioId: number | null; timestamp: number };
  'file-selected': { filePath: string };
  'manual-refresh-requested': undefined;
  'time-axis-edit-requested': TimeAxisEditRequest;
  'create-network-requested': undefined;
  'network-settings-requested': NetworkSettingsRequest;
  'request-sync-open-networks': undefined;
  'tab-switch-request': { tabName: string };
}

/**
 * Window events that nothing in this page sends; the network manager and the
 * main layout answer them when something does. The native
 * "bulk-import-success" is of the same kind (NATIVE_EVENTS in '@/bridge').
 */
export const UNSENT_WINDOW_EVENTS = ['request-sync-open-networks', 'tab-switch-request'] as const satisfies readonly (keyof WindowEventDetails)[];

/**
 * Window events sent that nothing hears: "scenario-changed" announces a
 * switch of scenario, but every view follows the current scenario through
 * its query keys and needs no event.
 */
export const UNHEARD_WINDOW_EVENTS = ['scenario-changed'] as const satisfies readonly (keyof WindowEventDetails)[];
