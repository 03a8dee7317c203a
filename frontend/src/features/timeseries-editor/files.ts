// Saving and opening the editor's CSV files. In the window the native save
// dialog picks the path and the native side writes the text; in browser mode
// (no native dialogs), or while those commands are not offered, the browser
// downloads the file instead.
import { command, isCommandNotFound, WINDOW_SCHEME } from '@/bridge';

export const inWindow = () => window.location.protocol === WINDOW_SCHEME;

/** Starts the browser's download of a text file. */
export function downloadText(fileName: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: 'text/csv;charset=utf-8' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

/** Saves a CSV text; resolves to where it went ("download" or the path), or null when the user cancelled. */
export async function saveCsvText(defaultName: string, text: string): Promise<string | null> {
  if (inWindow()) {
    try {
      const path = await command('save_csv_file_dialog', { defaultName });
      if (!path) return null;
      await command('write_text_file', { path, content: text });
      return path;
    } catch (error) {
      if (!isCommandNotFound(error)) throw error;
    }
  }
  downloadText(defaultName, text);
  return 'download';
}

/** The text of a chosen file. */
export function readFileText(file: Blob): Promise<string> {
  if (typeof file.text === 'function') return file.text();
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ''));
    reader.onerror = () => reject(reader.error?.message ?? 'The file could not be read');
    reader.readAsText(file);
  });
}
