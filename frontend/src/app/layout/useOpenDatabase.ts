// "Open Database…": the native open dialog for a ".db" file, then the window
// event "file-selected" that the network manager answers. Where
// no native dialog is available (browser mode), the path is asked for.
import { useCallback } from 'react';
import { dialog, errorMessage } from '@/bridge';
import { dispatchWindowEvent } from '@/events';

export function useOpenDatabase(): () => Promise<void> {
  return useCallback(async () => {
    let path: string | null;
    try {
      const chosen = await dialog.open({
        title: 'Open Network Database',
        filters: [{ name: 'Network database', extensions: ['db'] }],
      });
      path = Array.isArray(chosen) ? (chosen[0] ?? null) : chosen;
    } catch (error) {
      console.warn('⚠️ [MainLayout] No native open dialog:', errorMessage(error));
      path = window.prompt('Path of the network database file (.db):')?.trim() || null;
    }
    if (path) dispatchWindowEvent('file-selected', { filePath: path });
  }, []);
}
