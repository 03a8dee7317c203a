// Local files and folders, and the file dialogs.
import type { DirectoryEntry } from './records';

/** [display name, [extensions]] */
export type FileFilter = [string, string[]];

export interface FileCommands {
  read_directory: { args: { path: string }; result: DirectoryEntry[] };
  write_text_file: { args: { path: string; content: string }; result: null };
  /** data: the bytes, each 0 to 255. */
  write_binary_file: { args: { path: string; data: number[] }; result: null };
  show_in_explorer: { args: { filePath: string }; result: null };
  get_current_working_directory: { args: void; result: string };
  /** Null for a root. */
  get_parent_directory: { args: { path: string }; result: string | null };

  // Each dialog answers the chosen path, or null when nothing was chosen.
  save_file_dialog: { args: { defaultName?: string | null }; result: string | null };
  open_file_dialog: { args: { title?: string | null; filters?: FileFilter[] | null }; result: string | null };
  select_folder: { args: void; result: string | null };
  save_csv_file_dialog: { args: { defaultName?: string | null }; result: string | null };
  save_png_file_dialog: { args: { defaultName?: string | null }; result: string | null };
}
