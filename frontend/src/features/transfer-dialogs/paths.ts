// Path texts as the import and export dialogs build and check them. Paths
// may come from a Windows-style source (back slashes) as well as from this
// system, so both separators count.

/** The part after the last "/" or "\" (the whole text without one). */
export function baseName(path: string): string {
  const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return at < 0 ? path : path.slice(at + 1);
}

/** The folder part of a path, without its last separator; "" for a bare name. */
export function folderOf(path: string): string {
  const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return at < 0 ? '' : path.slice(0, at);
}

/** A file name placed in a folder: "/" between them unless the folder already ends with a separator. */
export function placeIn(folder: string, fileName: string): string {
  if (folder === '') return fileName;
  return /[/\\]$/.test(folder) ? `${folder}${fileName}` : `${folder}/${fileName}`;
}

/** The name lower-cased with every run of white space made one "_", and ".db" after it. */
export function databaseFileName(name: string): string {
  return `${name.toLowerCase().replace(/\s+/g, '_')}.db`;
}

export type PathKind = 'file' | 'folder';

/**
 * Why a typed path cannot be used, or null when it can: it must be absolute,
 * hold no control character, and (for a file) end in a name that is not
 * "." or "..". The native side resolves and checks it again before writing.
 */
export function typedPathProblem(path: string, kind: PathKind): string | null {
  if (path.trim() === '') return 'Enter a path';
  if (path !== path.trim()) return 'The path starts or ends with a blank';
  // eslint-disable-next-line no-control-regex
  if (/[\u0000-\u001f\u007f]/.test(path)) return 'The path holds a control character';
  if (!path.startsWith('/')) return 'Enter a full path, starting with "/"';
  if (kind === 'file') {
    const name = baseName(path);
    if (name === '' || name === '.' || name === '..') return 'The path must end with a file name';
  }
  if (path.split('/').some((part) => part === '..')) return 'The path must not climb with ".."';
  return null;
}

/**
 * A typed path as the user means it: a relative name ("grid.db",
 * "exports/grid.db") is placed in `folder` (the folder the file browser
 * shows) when that folder is a full path; anything else stays as typed, for
 * typedPathProblem to judge.
 */
export function resolveTypedPath(path: string, folder: string): string {
  if (path === '' || path !== path.trim() || path.startsWith('/') || !folder.startsWith('/')) return path;
  return placeIn(folder, path);
}

/** An example of what a path field asks for: a folder, or a file with the wanted extension, in the given folder. */
export function pathPlaceholder(kind: PathKind, folder: string, extension?: string): string {
  const where = folder.startsWith('/') ? folder : '/home/me/models';
  if (kind === 'folder') return where;
  return placeIn(where, `network.${extension ?? 'db'}`);
}
