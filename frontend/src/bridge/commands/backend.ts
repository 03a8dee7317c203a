// The analysis backend's queued jobs, Excel transfers and the HTTP proxy.
// The backend itself is followed over HTTP by the job queue
// (src/bridge/backend-http.ts). The queued jobs and the Excel import answer
// the generated records as they are (JobSubmitted, TransferFinished); only
// the proxy's arguments are narrowed here.
import type * as G from './generated';
import type { Refined } from './refine';

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'DELETE';

/** One job of the backend's job list, as queue_get_job answers it (and the list the job queue reads over HTTP holds). */
export type JobRecord = G.JobRecord;

export interface BackendCommands {
  /** The answer's body read as JSON. */
  http_request: Refined<
    'http_request',
    { args: { method: HttpMethod; url: string; headers: Record<string, string>; body?: string | null } }
  >;
}
