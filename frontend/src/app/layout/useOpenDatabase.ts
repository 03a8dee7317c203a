// "Open Database…": asks for a ".db" file (the native open dialog in the
// window, the page's path dialog in browser mode), then sends the window
// event "file-selected" that the network manager answers (and alerts when the
// file does not open). A path that is not a ".db" file is refused here, where
// the network manager would pass it over in silence.
import { useCallback } from 'react';
import { dispatchWindowEvent } from '@/events';
import { choosePath } from '@/lib/file-dialogs';

export function useOpenDatabase(): () => Promise<void> {
  return useCallback(async () => {
    let path: string | null;
    try {
      path = await choosePath({
        kind: 'open',
        title: 'Open Network Database',
        filters: [{ name: 'Network database', extensions: ['db'] }],
      });
    } catch (error) {
      console.error('❌ [MainLayout] Failed to ask for the database file:', error);
      return;
    }
    if (!path) return;
    if (!path.endsWith('.db')) {
      window.alert(`Failed to open database: ${path} is not a network database (a .db file)`);
      return;
    }
    dispatchWindowEvent('file-selected', { filePath: path });
  }, []);
}
