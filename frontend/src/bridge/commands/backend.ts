// The analysis backend's queued jobs, Excel transfers and the HTTP proxy
//. The backend itself is followed over HTTP by the job queue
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
    args: { netcdfPath: string; dbPath: string; networkName: string; networkDescription?: string };
    result: JobSubmitResponse;
  };
  queue_import_csv: {
    args: { csvDirectory: string; dbPath: string; networkName: string; networkDescription?: string };
    result: JobSubmitResponse;
  };
  queue_export_netcdf: {
    args: { dbPath: string; networkId: Id; networkName: string; outputPath: string };
    result: JobSubmitResponse;
  };
  queue_export_csv: {
    args: { dbPath: string; networkId: Id; networkName: string; outputDirectory: string };
    result: JobSubmitResponse;
  };
  queue_time_axis_modification: {
    args: {
      sourceDbPath: string;
      targetDbPath: string;
      networkId: Id;
      networkName: string;
      newStart: string;
      newEnd: string;
      newResolutionMinutes: number;
      convertTimeseries: boolean;
    };
    result: JobSubmitResponse;
  };
  cancel_job: { args: { jobId: string }; result: CancelJobResponse };
  queue_clear_completed_jobs: { args: void; result: unknown };
  import_model_from_excel: {
    args: {
      dbPath: string;
      excelPath: string;
      networkId?: Id;
      networkName?: string;
      networkDescription?: string;
      scenarioId: null;
    };
    result: { network_id?: Id; [other: string]: unknown };
  };
  export_model_to_excel: {
    args: { dbPath: string; networkId: Id; outputPath: string; scenarioId: null };
    result: unknown;
  };
  /** The answer's body read as JSON. */
  http_request: {
    args: { method: HttpMethod; url: string; headers: Record<string, string> | null; body: string | null };
    result: unknown;
  };
}
