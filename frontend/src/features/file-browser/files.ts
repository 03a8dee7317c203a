// The file browser's pure rules: which entries show, in what order, with
// which icon kind and size text, and how paths are built and taken apart.
import type { DirectoryEntry } from '@/bridge';

export type FileKind = 'database' | 'spreadsheet' | 'config' | 'python' | 'script' | 'folder' | 'file';

const KINDS: Record<string, FileKind> = {};
for (const [kind, extensions] of [
  ['database', ['db', 'sqlite', 'sqlite3']],
  ['spreadsheet', ['xlsx', 'xls', 'xlsm', 'xlsb', 'csv']],
  ['config', ['json', 'geojson', 'yaml', 'yml']],
  ['python', ['py', 'pyw', 'ipynb']],
  ['script', ['sh', 'bash', 'zsh', 'fish', 'bat', 'cmd', 'ps1']],
] as const) {
  for (const extension of extensions) KINDS[extension] = kind;
}

export function extensionOf(name: string): string | null {
  const at = name.lastIndexOf('.');
  return at < 0 ? null : name.slice(at + 1).toLowerCase();
}

export function fileKind(entry: Pick<DirectoryEntry, 'name' | 'type'>): FileKind {
  if (entry.type === 'directory') return 'folder';
  const extension = extensionOf(entry.name);
  return (extension !== null && KINDS[extension]) || 'file';
}

/** Every folder; a file only without any "." or with one of the known extensions. */
export function isShown(entry: DirectoryEntry): boolean {
  if (entry.type === 'directory') return true;
  const extension = extensionOf(entry.name);
  return extension === null || extension in KINDS;
}

/** Folders, then database files, then the other files; by name in the user's locale within each. */
export function orderEntries(entries: DirectoryEntry[]): DirectoryEntry[] {
  const rank = (e: DirectoryEntry) => (e.type === 'directory' ? 0 : fileKind(e) === 'database' ? 1 : 2);
  return entries.filter(isShown).sort((a, b) => rank(a) - rank(b) || a.name.localeCompare(b.name));
}

const UNITS = ['B', 'KB', 'MB', 'GB'];
/** "1.5 KB", "512 B"; empty for no size or 0. */
export function sizeText(size: number | null | undefined): string {
  if (!size) return '';
  const unit = Math.min(Math.floor(Math.log(size) / Math.log(1024)), UNITS.length - 1);
  return `${Math.round((size / 1024 ** unit) * 100) / 100} ${UNITS[unit]}`;
}

/** The folder and a name joined with "/" unless the folder already ends with a separator. */
export function joinPath(folder: string, name: string): string {
  return /[\\/]$/.test(folder) ? folder + name : `${folder}/${name}`;
}

/** Everything before the last "/" or "\"; null for a path without a separator. */
export function folderOf(path: string): string | null {
  const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  if (at < 0) return null;
  return at === 0 ? path.slice(0, 1) : path.slice(0, at);
}

/** The ".db" file a finished import's message names ("saved to", "created at" or "output:"), or null. */
export function databaseInJobMessage(message: string | null | undefined): string | null {
  if (!message) return null;
  const match = /(?:saved to|created at|output:)\s*(\S+\.db)\b/i.exec(message);
  return match ? match[1] : null;
}
