// Choosing a file, a folder or a place to save, for every dialog that needs
// a path. In the desktop window the system's own dialogs answer (GTK's, via
// the dialog plugin). In browser mode there are none, so the page asks for
// the path itself: a small dialog with a path field, checked as
// typedPathProblem checks it, that answers the path or nothing.
//
//   const pick = usePathPicker();
//   const path = await pick({ kind: 'save', title: 'Save Database As', defaultPath: 'grid.db',
//                             filters: [{ name: 'Database Files', extensions: ['db'] }] });
import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
import { dialog, hasNativeDialogs, type DialogFilter } from '@/bridge';
import { Button, Input, Label } from '@/components/ui';
import { typedPathProblem } from './paths';

export interface PathRequest {
  /** open: an existing file; folder: a folder; save: a file to write. */
  kind: 'open' | 'folder' | 'save';
  title: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** Answers the chosen path, or null when nothing was chosen; rejects when the dialog fails. */
export type PickPath = (request: PathRequest) => Promise<string | null>;

export type PickerMode = 'native' | 'typed';

async function pickNative(request: PathRequest): Promise<string | null> {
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
  resolve(path: string | null): void;
}

/** Provides usePathPicker; `mode` defaults to native dialogs in the window and typed paths in browser mode. */
export function PathPickerProvider({ children, mode }: { children: ReactNode; mode?: PickerMode }) {
  const [pending, setPending] = useState<Pending | null>(null);
  const current = useRef<Pending | null>(null);

  const pick = useCallback<PickPath>(
    (request) => {
      const native = (mode ?? (hasNativeDialogs() ? 'native' : 'typed')) === 'native';
      if (native) return pickNative(request);
      // A new question answers an unanswered one with nothing.
      current.current?.resolve(null);
      return new Promise<string | null>((resolve) => {
        const next: Pending = {
          request,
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
    },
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

function TypedPathDialog({ pending }: { pending: Pending }) {
  const { request } = pending;
  const [path, setPath] = useState(request.defaultPath ?? '');
  const [touched, setTouched] = useState(false);
  const problem = typedPathProblem(path, request.kind === 'folder' ? 'folder' : 'file');
  const hint = useMemo(() => {
    const extensions = (request.filters ?? []).flatMap((f) => f.extensions).filter((e) => e !== '*');
    return extensions.length > 0 ? `Files: ${extensions.map((e) => `.${e}`).join(', ')}` : null;
  }, [request.filters]);
  const accept = () => {
    setTouched(true);
    if (!problem) pending.resolve(path);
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
          {request.kind === 'folder' ? 'Full path of the folder' : request.kind === 'save' ? 'Full path of the file to write' : 'Full path of the file'}
          {hint ? ` (${hint})` : ''}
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
            placeholder="/home/me/models/network.db"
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
