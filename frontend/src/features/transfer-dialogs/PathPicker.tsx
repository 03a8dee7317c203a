// Choosing a file, a folder or a place to save, for every dialog that needs
// a path. Which dialog answers is decided in one place, lib/file-dialogs: the
// system's own in the desktop window, the page's own in browser mode. This
// file holds the page's own: a small dialog with a path field, checked as
// typedPathProblem checks it, that answers the path or nothing. A relative
// name is placed in the folder the file browser shows, and a bare proposed
// name is shown there already.
//
//   const pick = usePathPicker();
//   const path = await pick({ kind: 'save', title: 'Save Database As', defaultPath: 'grid.db',
//                             filters: [{ name: 'Database Files', extensions: ['db'] }] });
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { Button, Input, Label } from '@/components/ui';
import { askNativePath, askPagePath, choosePath as askPath, currentFolder, setPagePathDialog, type PathRequest } from '@/lib/file-dialogs';
import { pathPlaceholder, resolveTypedPath, typedPathProblem } from './paths';

export type { PathRequest };

/** Answers the chosen path, or null when nothing was chosen; rejects when the dialog fails. */
export type PickPath = (request: PathRequest) => Promise<string | null>;

/** native / typed force one kind of dialog (tests); by default lib/file-dialogs decides. */
export type PickerMode = 'native' | 'typed';

/** Asks for a path; a dialog that fails is written to the console with `failureLine` and answers nothing. */
export async function choosePath(pick: PickPath, request: PathRequest, failureLine: string): Promise<string | null> {
  try {
    return await pick(request);
  } catch (error) {
    console.error(failureLine, error);
    return null;
  }
}

const PickerContext = createContext<PickPath | null>(null);

interface Pending {
  request: PathRequest;
  /** The folder the file browser showed when the question was asked ("" when unknown). */
  folder: string;
  resolve(path: string | null): void;
}

/** Provides usePathPicker and is the page's own path dialog while mounted. */
export function PathPickerProvider({ children, mode }: { children: ReactNode; mode?: PickerMode }) {
  const [pending, setPending] = useState<Pending | null>(null);
  const current = useRef<Pending | null>(null);

  const askInPage = useCallback<PickPath>(async (request) => {
    const folder = await currentFolder();
    // A new question answers an unanswered one with nothing.
    current.current?.resolve(null);
    return new Promise<string | null>((resolve) => {
      const next: Pending = {
        request,
        folder,
        resolve: (path) => {
          if (current.current === next) {
            current.current = null;
            setPending(null);
          }
          resolve(path);
        },
      };
      current.current = next;
      setPending(next);
    });
  }, []);

  useEffect(() => setPagePathDialog(askInPage), [askInPage]);

  const pick = useCallback<PickPath>(
    (request) => (mode === 'native' ? askNativePath(request) : mode === 'typed' ? askPagePath(request) : askPath(request)),
    [mode],
  );

  return (
    <PickerContext.Provider value={pick}>
      {children}
      {pending && <TypedPathDialog key={pending.request.title} pending={pending} />}
    </PickerContext.Provider>
  );
}

export function usePathPicker(): PickPath {
  const pick = useContext(PickerContext);
  if (!pick) throw new Error('usePathPicker must be used within a PathPickerProvider');
  return pick;
}

/** What the dialog's text says it asks for. */
function askedFor(request: PathRequest): string {
  if (request.kind === 'folder') return 'The folder';
  return request.kind === 'save' ? 'The file to write' : 'The file to open';
}

function TypedPathDialog({ pending }: { pending: Pending }) {
  const { request, folder } = pending;
  const [path, setPath] = useState(() => resolveTypedPath(request.defaultPath ?? '', folder));
  const [touched, setTouched] = useState(false);
  const resolved = resolveTypedPath(path, folder);
  const problem = typedPathProblem(resolved, request.kind === 'folder' ? 'folder' : 'file');
  const extensions = (request.filters ?? []).flatMap((f) => f.extensions).filter((e) => e !== '*');
  const accept = () => {
    setTouched(true);
    if (!problem) pending.resolve(resolved);
  };

  return (
    <div className="fixed inset-0 z-[20000] flex items-center justify-center bg-black/50" onClick={() => pending.resolve(null)}>
      <div
        role="dialog"
        aria-modal="true"
        aria-label={request.title}
        data-testid="typed-path-dialog"
        className="w-[460px] max-w-[90vw] space-y-3 rounded-lg border bg-background p-5 shadow-lg"
        onClick={(event) => event.stopPropagation()}
      >
        <h2 className="text-base font-semibold">{request.title}</h2>
        <p className="text-xs text-muted-foreground">
          {askedFor(request)}
          {extensions.length > 0 ? ` (${extensions.map((e) => `.${e}`).join(', ')})` : ''}
          {folder ? <>: a full path, or a name placed in {folder}</> : ': a full path, starting with "/"'}
        </p>
        <div className="space-y-1">
          <Label htmlFor="typed-path">Path</Label>
          <Input
            id="typed-path"
            autoFocus
            value={path}
            onChange={(event) => setPath(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') accept();
              if (event.key === 'Escape') pending.resolve(null);
            }}
            placeholder={pathPlaceholder(request.kind === 'folder' ? 'folder' : 'file', folder, extensions[0])}
          />
          {touched && problem && (
            <p role="alert" className="text-xs text-destructive">
              {problem}
            </p>
          )}
        </div>
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={() => pending.resolve(null)}>
            Cancel
          </Button>
          <Button onClick={accept}>Choose</Button>
        </div>
      </div>
    </div>
  );
}
