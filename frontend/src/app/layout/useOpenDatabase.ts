// "Open Database…": asks for a ".db" file (the native open dialog in the
// window, the page's path dialog in browser mode), then sends the window
// event "file-selected" that the network manager answers.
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
    if (path) dispatchWindowEvent('file-selected', { filePath: path });
  }, []);
}
