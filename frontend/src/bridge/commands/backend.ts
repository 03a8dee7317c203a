// The analysis backend's queued jobs, Excel transfers and the HTTP proxy.
// The backend itself is followed over HTTP by the job queue
// (src/bridge/backend-http.ts). A queued job is answered with the
// backend's JobSubmitResponse; while the native side describes an answer
// only as JSON, the page reads it as that record (AnswerOr).
import type { JobSubmitResponse } from './records';
import type { AnswerOr, Refined } from './refine';

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'DELETE';

/**
 * One job of the backend's job list, as queue_get_job answers it (and the
 * list the job queue reads over HTTP holds); its fields read loosely while
 * the native side describes it only as JSON.
 */
export type JobRecord = NonNullable<AnswerOr<'queue_get_job', Record<string, unknown>>>;

type QueueCommand =
  | 'queue_solve_network'
  | 'queue_import_netcdf'
  | 'queue_import_csv'
  | 'queue_import_excel'
  | 'queue_export_netcdf'
  | 'queue_export_csv'
  | 'queue_export_excel'
  | 'queue_time_axis_modification';
type Queued<C extends QueueCommand> = Refined<C, { result: AnswerOr<C, JobSubmitResponse> }>;

export interface BackendCommands {
  queue_solve_network: Queued<'queue_solve_network'>;
  queue_import_netcdf: Queued<'queue_import_netcdf'>;
  queue_import_csv: Queued<'queue_import_csv'>;
  queue_import_excel: Queued<'queue_import_excel'>;
  queue_export_netcdf: Queued<'queue_export_netcdf'>;
  queue_export_csv: Queued<'queue_export_csv'>;
  queue_export_excel: Queued<'queue_export_excel'>;
  queue_time_axis_modification: Queued<'queue_time_axis_modification'>;
  import_model_from_excel: Refined<
    'import_model_from_excel',
    { result: AnswerOr<'import_model_from_excel', { network_id?: number; [other: string]: unknown }> }
  >;
  /** The answer's body read as JSON. */
  http_request: Refined<
    'http_request',
    { args: { method: HttpMethod; url: string; headers: Record<string, string>; body?: string | null } }
  >;
}
