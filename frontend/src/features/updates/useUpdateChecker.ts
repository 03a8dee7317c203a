// The update check (`UpdateChecker`): asks the updater for a newer release,
// downloads and installs it while following its progress, and restarts the
// application.
import { useCallback, useState } from 'react';
import { errorMessage, processControl, updater, type UpdateHandle } from '@/bridge';
import { applyDownloadEvent, noDownload, type DownloadProgress } from './progress';

export interface UpdateCheckerState extends DownloadProgress {
  checking: boolean;
  available: boolean;
  version: string;
  error: string | null;
  updateInstalled: boolean;
}

export const initialUpdateCheckerState: UpdateCheckerState = {
  ...noDownload,
  checking: false,
  available: false,
  version: '',
  error: null,
  updateInstalled: false,
};

export interface UpdateChecker {
  state: UpdateCheckerState;
  /** The update's handle when one is available, else null; rejects with the error's text. */
  checkForUpdates(): Promise<UpdateHandle | null>;
  /** True once installed; rejects with the error's text. */
  downloadAndInstall(update: UpdateHandle): Promise<boolean>;
  /** False when the restart failed. */
  restartApp(): Promise<boolean>;
  dismissRestartPrompt(): void;
}

export function useUpdateChecker(): UpdateChecker {
  const [state, setState] = useState<UpdateCheckerState>(initialUpdateCheckerState);

  const checkForUpdates = useCallback(async () => {
    setState((s) => ({ ...s, checking: true, error: null }));
    try {
      const update = await updater.check();
      setState((s) => ({
        ...s,
        checking: false,
        available: update !== null,
        version: update?.version ?? s.version,
      }));
      return update;
    } catch (error) {
      const text = errorMessage(error);
      setState((s) => ({ ...s, checking: false, error: text }));
      throw text;
    }
  }, []);

  const downloadAndInstall = useCallback(async (update: UpdateHandle) => {
    setState((s) => ({ ...s, ...noDownload, downloading: true, error: null }));
    try {
      await updater.downloadAndInstall(update, (event) => setState((s) => ({ ...s, ...applyDownloadEvent(s, event) })));
      setState((s) => ({ ...s, installing: false, downloading: false, available: false, updateInstalled: true, progress: 100 }));
      return true;
    } catch (error) {
      const text = errorMessage(error);
      setState((s) => ({ ...s, downloading: false, installing: false, error: text }));
      throw text;
    }
  }, []);

  const restartApp = useCallback(async () => {
    try {
      await processControl.relaunch();
      return true;
    } catch (error) {
      console.error('Failed to restart the application:', error);
      return false;
    }
  }, []);

  const dismissRestartPrompt = useCallback(() => setState((s) => ({ ...s, updateInstalled: false })), []);

  return { state, checkForUpdates, downloadAndInstall, restartApp, dismissRestartPrompt };
}
