// The download's progress as the banner shows it. The updater reports
// "Started", then "Progress" with each piece's length, then "Finished"; the
// size the server may announce is not used. The total is estimated once, at
// the first piece: the larger of 200 MiB and 200 times what has arrived, and
// the bar stops at 90 % until "Finished" sets it to 100.
import type { UpdateDownloadEvent } from '@/bridge';

export const MIN_ESTIMATED_BYTES = 200 * 1024 * 1024;
const ESTIMATE_FACTOR = 200;
const CAP_BEFORE_FINISHED = 90;

export interface DownloadProgress {
  downloading: boolean;
  installing: boolean;
  /** 0 to 100. */
  progress: number;
  totalBytes: number;
  downloadedBytes: number;
}

export const noDownload: DownloadProgress = {
  downloading: false,
  installing: false,
  progress: 0,
  totalBytes: 0,
  downloadedBytes: 0,
};

export function applyDownloadEvent(state: DownloadProgress, event: UpdateDownloadEvent): DownloadProgress {
  switch (event.event) {
    case 'Started':
      return { ...state, downloading: true, progress: 0 };
    case 'Progress': {
      const downloadedBytes = state.downloadedBytes + event.data.chunkLength;
      const totalBytes =
        state.totalBytes > 0 ? state.totalBytes : Math.max(MIN_ESTIMATED_BYTES, ESTIMATE_FACTOR * downloadedBytes);
      const progress = Math.min(CAP_BEFORE_FINISHED, (CAP_BEFORE_FINISHED * downloadedBytes) / totalBytes);
      return { ...state, downloadedBytes, totalBytes, progress };
    }
    case 'Finished':
      return { ...state, downloading: false, installing: true, progress: 100 };
  }
}

/** "12.3 MB" while bytes have arrived, else the progress as a whole percentage. */
export function progressText(progress: DownloadProgress): string {
  if (progress.downloadedBytes > 0) return `${(progress.downloadedBytes / (1024 * 1024)).toFixed(1)} MB`;
  return `${Math.round(progress.progress)}%`;
}
