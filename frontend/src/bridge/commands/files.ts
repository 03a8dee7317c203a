// Local files and folders, and the file dialogs (each dialog answers the
// chosen path, or null when nothing was chosen).
import type { DirectoryEntry } from './records';
import type { Refined } from './refine';

/** [display name, [extensions]] */
export type FileFilter = [string, string[]];

export interface FileCommands {
  read_directory: Refined<'read_directory', { result: DirectoryEntry[] }>;
}
