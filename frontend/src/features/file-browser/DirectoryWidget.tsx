// The file browser: a header with its three buttons over the explorer of
// one folder at a time. Loading a database file here opens its first network;
// the folder shown is remembered from one run to the next ("last_directory").
import { useQuery, useQueryClient } from '@tanstack/react-query';
import {
  ArrowUp,
  Database,
  File,
  FileCode,
  FileJson,
  FileSpreadsheet,
  Folder,
  FolderOpen,
  NotebookPen,
  RefreshCw,
  Terminal,
} from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { command, confirm, errorMessage, fs, listen, NATIVE_EVENTS, type DirectoryEntry } from '@/bridge';
import {
  ContextMenu,
  ContextMenuContent,
  ContextMenuItem,
  ContextMenuSeparator,
  ContextMenuTrigger,
  IconButton,
  RenameInput,
} from '@/components/ui';
import { dispatchWindowEvent, eventBus, onWindowEvent } from '@/events';
import { choosePath } from '@/lib/file-dialogs';
import { queryKeys } from '@/lib/query';
import { cn } from '@/lib/utils';
import { databaseInJobMessage, extensionOf, fileKind, folderOf, joinPath, orderEntries, sizeText } from './files';

/** Quiet time before the folder shown is stored as "last_directory". */
export const SAVE_DIRECTORY_DELAY_MS = 500;

async function startFolder(): Promise<string> {
  try {
    return await command('get_user_setting', { key: 'last_directory' });
  } catch {
    console.log('No saved directory found, using current working directory');
  }
  try {
    return await command('get_current_working_directory');
  } catch {
    return '/';
  }
}

async function copyText(text: string): Promise<void> {
  if (navigator.clipboard?.writeText) {
    await navigator.clipboard.writeText(text);
    return;
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.style.position = 'fixed';
  area.style.left = '-9999px';
  document.body.appendChild(area);
  area.select();
  try {
    if (!document.execCommand('copy')) throw new Error('copy was refused');
  } finally {
    area.remove();
  }
}

function EntryIcon({ entry }: { entry: DirectoryEntry }) {
  const kind = fileKind(entry);
  const cls = 'size-4 shrink-0';
  switch (kind) {
    case 'folder':
      return <Folder className={cn(cls, 'text-primary')} />;
    case 'database':
      return <Database className={cls} style={{ color: 'hsl(220, 84%, 50%)' }} />;
    case 'spreadsheet':
      return <FileSpreadsheet className={cn(cls, 'text-muted-foreground')} />;
    case 'config':
      return <FileJson className={cn(cls, 'text-muted-foreground')} />;
    case 'python':
      return extensionOf(entry.name) === 'ipynb' ? (
        <NotebookPen className={cn(cls, 'text-muted-foreground')} />
      ) : (
        <FileCode className={cn(cls, 'text-muted-foreground')} />
      );
    case 'script':
      return <Terminal className={cn(cls, 'text-muted-foreground')} />;
    default:
      return <File className={cn(cls, 'text-muted-foreground')} />;
  }
}

export function DirectoryWidget() {
  const queryClient = useQueryClient();
  const [folder, setFolder] = useState('');
  const [openDatabases, setOpenDatabases] = useState<Set<string>>(() => new Set());
  const [editing, setEditing] = useState<{ name: string; text: string } | null>(null);
  const folderRef = useRef(folder);
  folderRef.current = folder;

  useEffect(() => {
    let live = true;
    void startFolder().then((start) => live && setFolder((current) => current || start));
    return () => {
      live = false;
    };
  }, []);

  const listing = useQuery({
    queryKey: queryKeys.directory(folder),
    queryFn: () =>
      command('read_directory', { path: folder }).catch((error: unknown) => {
        console.error('Failed to load directory:', error);
        throw error;
      }),
    enabled: folder !== '',
    staleTime: 0,
  });
  const entries = useMemo(() => orderEntries(listing.data ?? []), [listing.data]);

  // Remember the folder after half a second of quiet.
  useEffect(() => {
    if (!folder) return;
    const timer = setTimeout(
      () =>
        void command('set_user_setting', { key: 'last_directory', value: folder }).catch((error) =>
          console.warn('Failed to save last directory:', error),
        ),
      SAVE_DIRECTORY_DELAY_MS,
    );
    return () => clearTimeout(timer);
  }, [folder]);

  const refresh = useCallback(() => {
    if (folderRef.current) void queryClient.invalidateQueries({ queryKey: queryKeys.directory(folderRef.current) });
  }, [queryClient]);
  const goToFile = useCallback((path: string) => {
    const parent = folderOf(path);
    if (parent) setFolder(parent);
  }, []);

  useEffect(() => {
    const stops = [
      eventBus.on('network-opened', ({ payload }) => setOpenDatabases((set) => new Set(set).add(payload.dbPath))),
      eventBus.on('network-closed', ({ payload }) =>
        setOpenDatabases((set) => {
          const next = new Set(set);
          next.delete(payload.dbPath);
          return next;
        }),
      ),
      eventBus.on('import-completed', ({ payload }) => {
        const path = databaseInJobMessage(payload.job?.message);
        if (path) goToFile(path);
      }),
      eventBus.on('file-created', ({ payload }) => payload.filePath.endsWith('.db') && goToFile(payload.filePath)),
      eventBus.on('directory-changed', ({ payload }) => payload.directoryPath && goToFile(payload.directoryPath)),
      eventBus.on('refresh-all', refresh),
      onWindowEvent('get-current-directory', () =>
        dispatchWindowEvent('current-directory-response', { currentPath: folderRef.current }),
      ),
    ];
    let stopNative: (() => void) | null = null;
    let ended = false;
    void listen<{ dbPath: string }>(NATIVE_EVENTS.BULK_IMPORT_SUCCESS, (e) => goToFile(e.payload.dbPath))
      .then((stop) => (ended ? stop() : (stopNative = stop)))
      .catch((error) => console.error('Failed to listen for bulk imports:', error));
    return () => {
      ended = true;
      stops.forEach((stop) => stop());
      stopNative?.();
    };
  }, [goToFile, refresh]);

  const goUp = async () => {
    try {
      const parent = await command('get_parent_directory', { path: folder });
      if (parent) setFolder(parent);
    } catch (error) {
      console.error('Failed to navigate up:', error);
    }
  };
  const chooseFolder = async () => {
    try {
      const chosen = await choosePath({ kind: 'folder', title: 'Open Folder' });
      if (chosen) setFolder(chosen);
    } catch (error) {
      console.error('Failed to select folder:', error);
    }
  };

  const load = (path: string) => {
    try {
      eventBus.emit('network-opened', { dbPath: path });
      dispatchWindowEvent('file-selected', { filePath: path });
    } catch (error) {
      alert(`Failed to load network: ${errorMessage(error)}`);
    }
  };
  const unload = (path: string) => {
    try {
      eventBus.emit('network-closed', { dbPath: path });
    } catch (error) {
      alert(`Failed to unload network: ${errorMessage(error)}`);
    }
  };
  const commitRename = async () => {
    if (!editing) return;
    const { name, text } = editing;
    const next = text.trim();
    if (!next || next === name) {
      setEditing(null);
      return;
    }
    try {
      await fs.rename(joinPath(folder, name), joinPath(folder, next));
      refresh();
    } catch (error) {
      alert(`Failed to rename file: ${errorMessage(error)}`);
    }
    setEditing(null);
  };
  const remove = async (name: string) => {
    if (!(await confirm(`Are you sure you want to delete "${name}"?`))) return;
    try {
      await fs.remove(joinPath(folder, name));
      refresh();
    } catch (error) {
      alert(`Failed to delete file: ${errorMessage(error)}`);
    }
  };

  return (
    <section data-testid="file-browser" className="flex h-full min-h-0 flex-col bg-background">
      <header className="flex h-10 shrink-0 items-center justify-between border-b bg-muted/50 px-3 py-2 text-[13px] font-medium">
        <span>Directory</span>
        <div className="flex items-center gap-0.5">
          <IconButton label="Go up one directory" size={24} onClick={() => void goUp()}>
            <ArrowUp />
          </IconButton>
          <IconButton label="Open folder" size={24} onClick={() => void chooseFolder()}>
            <FolderOpen />
          </IconButton>
          <IconButton label="Refresh directory" size={24} onClick={refresh}>
            <RefreshCw />
          </IconButton>
        </div>
      </header>
      <div role="list" aria-label="Directory" className="min-h-0 flex-1 overflow-auto">
        {listing.isFetching && !listing.data ? (
          <div className="flex items-center gap-2 px-3 py-1.5 text-[13px] text-muted-foreground">
            <File className="size-4" /> Loading...
          </div>
        ) : (
          entries.map((entry, index) => {
            const path = joinPath(folder, entry.name);
            const kind = fileKind(entry);
            const isDatabase = kind === 'database';
            const isOpen = isDatabase && openDatabases.has(path);
            return (
              <ContextMenu key={entry.name}>
                <ContextMenuTrigger asChild>
                  <div
                    role="listitem"
                    data-entry={entry.name}
                    className={cn(
                      'flex items-center gap-2 px-3 py-1.5',
                      index < entries.length - 1 && 'border-b border-border/30',
                      isDatabase ? 'text-foreground' : 'text-muted-foreground',
                      kind !== 'folder' && !isDatabase && 'opacity-60',
                      (isDatabase || kind === 'folder') && 'hover:bg-muted/50',
                      kind === 'folder' ? 'cursor-pointer' : isDatabase ? 'cursor-context-menu' : undefined,
                    )}
                    onClick={() => kind === 'folder' && setFolder(joinPath(folder, entry.name))}
                  >
                    <EntryIcon entry={entry} />
                    {editing?.name === entry.name ? (
                      <RenameInput
                        aria-label="New name"
                        className="h-6 flex-1 px-1 text-[13px]"
                        value={editing.text}
                        onClick={(e) => e.stopPropagation()}
                        onChange={(e) => setEditing({ name: entry.name, text: e.target.value })}
                        onCommit={() => void commitRename()}
                        onCancel={() => setEditing(null)}
                      />
                    ) : (
                      <span className={cn('min-w-0 flex-1 truncate text-[13px]', isOpen && 'font-semibold')}>{entry.name}</span>
                    )}
                    <span className="min-w-[50px] text-right font-mono text-[11px]">{sizeText(entry.size)}</span>
                  </div>
                </ContextMenuTrigger>
                <ContextMenuContent>
                  {isDatabase && (
                    <>
                      {isOpen ? (
                        <ContextMenuItem onSelect={() => unload(path)}>Unload</ContextMenuItem>
                      ) : (
                        <ContextMenuItem onSelect={() => load(path)}>Load</ContextMenuItem>
                      )}
                      <ContextMenuSeparator />
                    </>
                  )}
                  <ContextMenuItem onSelect={() => setEditing({ name: entry.name, text: entry.name })}>Rename</ContextMenuItem>
                  <ContextMenuSeparator />
                  <ContextMenuItem
                    onSelect={() =>
                      void command('show_in_explorer', { filePath: path }).catch((error) =>
                        alert(`Failed to open file location: ${errorMessage(error)}`),
                      )
                    }
                  >
                    Show in Explorer
                  </ContextMenuItem>
                  <ContextMenuItem
                    onSelect={() =>
                      void copyText(path).catch((error) => alert(`Failed to copy path: ${errorMessage(error)}`))
                    }
                  >
                    Copy Path
                  </ContextMenuItem>
                  <ContextMenuSeparator />
                  <ContextMenuItem className="text-destructive" onSelect={() => void remove(entry.name)}>
                    Delete
                  </ContextMenuItem>
                </ContextMenuContent>
              </ContextMenu>
            );
          })
        )}
      </div>
      <footer className="flex h-7 shrink-0 items-center gap-2 border-t bg-muted/30 px-3 text-muted-foreground">
        <Folder className="size-3.5 shrink-0" />
        <span data-testid="current-folder" className="scrollbar-thin min-w-0 flex-1 overflow-x-auto whitespace-nowrap font-mono text-[13px]">
          {folder}
        </span>
      </footer>
    </section>
  );
}
