// Saving and opening files, for every view. This is the one place that knows
// whether the system's own dialogs exist: in the desktop window a save asks
// the native save dialog and the native side writes the file, and an open
// asks the native open or folder dialog. In browser mode there are none: a
// save is the browser's download, and an open asks the page's own path
// dialog (which the app shell registers with setPagePathDialog).
//
//   await saveFile({ title: 'Save Chart', defaultName: 'cost.csv', filters: CSV, mimeType: 'text/csv', content: () => csv });
//   const path = await choosePath({ kind: 'open', title: 'Select GeoJSON File', filters: GEOJSON });
import { command, dialog, hasNativeDialogs, type DialogFilter } from '@/bridge';
import { askWindow } from '@/events';

export interface PathRequest {
  /** open: an existing file; folder: a folder; save: a file to write. */
  kind: 'open' | 'folder' | 'save';
  title: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** Answers the chosen path, or null when nothing was chosen; rejects when the dialog fails. */
export type AskPath = (request: PathRequest) => Promise<string | null>;

let pageDialog: AskPath | null = null;

/** Registers the page's own path dialog (browser mode); answers the function that removes it. */
export function setPagePathDialog(ask: AskPath | null): () => void {
  pageDialog = ask;
  return () => {
    if (pageDialog === ask) pageDialog = null;
  };
}

/** The system's own dialog for the request. */
export async function askNativePath(request: PathRequest): Promise<string | null> {
  if (request.kind === 'save') {
    return dialog.save({ title: request.title, defaultPath: request.defaultPath, filters: request.filters });
  }
  const chosen = await dialog.open({
    title: request.title,
    defaultPath: request.defaultPath,
    directory: request.kind === 'folder',
    multiple: false,
    filters: request.filters,
  });
  return Array.isArray(chosen) ? (chosen[0] ?? null) : chosen;
}

/** The page's own dialog for the request; rejects when the page has none. */
export function askPagePath(request: PathRequest): Promise<string | null> {
  if (!pageDialog) return Promise.reject('No path dialog on this page');
  return pageDialog(request);
}

/** Asks for a path: the native dialog in the window, the page's own in browser mode. */
export function choosePath(request: PathRequest): Promise<string | null> {
  return hasNativeDialogs() ? askNativePath(request) : askPagePath(request);
}

/** The folder the file browser shows, or "" when it does not answer at once. */
export async function currentFolder(): Promise<string> {
  const answer = await askWindow('get-current-directory', 'current-directory-response', 100);
  return answer?.currentPath ?? '';
}

export interface SaveRequest {
  /** The save dialog's title (window). */
  title: string;
  /** The file's name: the dialog's proposal (window) or the download's name (browser). */
  defaultName: string;
  filters: DialogFilter[];
  mimeType: string;
  /** The file's text or bytes, made once the user has chosen where it goes. */
  content(): string | Uint8Array | Promise<string | Uint8Array>;
}

/** Where a save went: the written path, "download" (browser mode), or null when the user cancelled. */
export type SaveOutcome = string | 'download' | null;

/** Saves a file: through the native save dialog and a native write in the window, as a download in browser mode. */
export async function saveFile(request: SaveRequest): Promise<SaveOutcome> {
  if (!hasNativeDialogs()) {
    download(request.defaultName, await request.content(), request.mimeType);
    return 'download';
  }
  const path = await dialog.save({ title: request.title, defaultPath: request.defaultName, filters: request.filters });
  if (!path) return null;
  const content = await request.content();
  if (typeof content === 'string') await command('write_text_file', { path, content });
  else await command('write_binary_file', { path, data: Array.from(content) });
  return path;
}

/** Starts the browser's download of a file. */
function download(fileName: string, content: string | Uint8Array, mimeType: string): void {
  const url = URL.createObjectURL(new Blob([content as BlobPart], { type: mimeType }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The download has taken the data by the next turn; give it a second.
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
