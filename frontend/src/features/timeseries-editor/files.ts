// Saving and opening the editor's CSV files: a save goes through saveFile
// (the native save dialog in the window, a download in browser mode); an
// open reads the file the page's file input chose.
import { saveFile, type SaveOutcome } from '@/lib/file-dialogs';

/** Saves a CSV text; resolves to where it went ("download" or the path), or null when the user cancelled. */
export function saveCsvText(defaultName: string, text: string): Promise<SaveOutcome> {
  return saveFile({
    title: 'Save CSV File',
    defaultName,
    filters: [{ name: 'CSV Files', extensions: ['csv'] }],
    mimeType: 'text/csv;charset=utf-8',
    content: () => text,
  });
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
