// The analysis backend's queued jobs, Excel transfers and the HTTP proxy.
// The backend itself is followed over HTTP by the job queue
// (src/bridge/backend-http.ts).
import type { GeneratedCommands } from './generated';
import type { CancelJobResponse, Id, JobSubmitResponse } from './records';

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'DELETE';

export interface BackendCommands {
  /** The loopback URL of the backend ("http://127.0.0.1:8000" before any start). */
  get_backend_base_url: { args: void; result: string };
  /** The running backend's token, sent in X-Voltaryne-Token on the page's own requests ("" before any start). */
  get_backend_token: { args: void; result: string };
  queue_solve_network: {
    args: GeneratedCommands['queue_solve_network']['args'];
    result: JobSubmitResponse;
  };
  queue_import_netcdf: {
    args: GeneratedCommands['queue_import_netcdf']['args'];
    result: JobSubmitResponse;
  };
  queue_import_csv: {
    args: GeneratedCommands['queue_import_csv']['args'];
    result: JobSubmitResponse;
  };
  queue_export_netcdf: {
    args: GeneratedCommands['queue_export_netcdf']['args'];
    result: JobSubmitResponse;
  };
  queue_export_csv: {
    args: GeneratedCommands['queue_export_csv']['args'];
    result: JobSubmitResponse;
  };
  queue_time_axis_modification: {
    args: GeneratedCommands['queue_time_axis_modification']['args'];
    result: JobSubmitResponse;
  };
  cancel_job: { args: { jobId: string }; result: CancelJobResponse };
  queue_clear_completed_jobs: { args: void; result: unknown };
  import_model_from_excel: {
    args: GeneratedCommands['import_model_from_excel']['args'];
    result: { network_id?: Id; [other: string]: unknown };
  };
  export_model_to_excel: {
    args: GeneratedCommands['export_model_to_excel']['args'];
    result: unknown;
  };
  /** The answer's body read as JSON. */
  http_request: {
    args: { method: HttpMethod; url: string; headers: Record<string, string>; body?: string | null };
    result: unknown;
  };
}
