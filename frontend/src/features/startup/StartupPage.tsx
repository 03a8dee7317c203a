// The first page: the application's name and version and the log folder,
// all asked from the native side, the latest log records as they arrive, and
// a button that asks the native side to start the analysis backend.
import { useEffect, useState } from 'react';
import { app, invoke } from '@/bridge';
import { useLogEvents } from './useLogEvents';

interface Identity {
  name: string;
  version: string;
  logDirectory: string;
}

type BackendCheck = { state: 'idle' } | { state: 'running' } | { state: 'done'; ok: boolean; text: string };

const LEVEL_NAMES: Record<number, string> = { 1: 'TRACE', 2: 'DEBUG', 3: 'INFO', 4: 'WARN', 5: 'ERROR' };

export function StartupPage() {
  const [identity, setIdentity] = useState<Identity | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [backendCheck, setBackendCheck] = useState<BackendCheck>({ state: 'idle' });
  const logRecords = useLogEvents(12);

  useEffect(() => {
    let cancelled = false;
    Promise.all([app.getName(), app.getVersion(), invoke<string>('get_log_directory')])
      .then(([name, version, logDirectory]) => {
        if (!cancelled) setIdentity({ name, version, logDirectory });
      })
      .catch((reason) => {
        if (!cancelled) setError(String(reason));
      });
    return () => {
      cancelled = true;
    };
  }, []);

  const checkBackend = () => {
    setBackendCheck({ state: 'running' });
    invoke<string>('debug_backend_startup')
      .then((text) => setBackendCheck({ state: 'done', ok: true, text }))
      .catch((reason) => setBackendCheck({ state: 'done', ok: false, text: String(reason) }));
  };

  return (
    <main className="flex h-screen flex-col items-center justify-center gap-6 bg-background p-8 text-foreground">
      <header className="text-center" aria-busy={identity === null && error === null}>
        <h1 data-testid="app-name" className="text-4xl font-semibold tracking-tight">
          {identity?.name ?? ''}
        </h1>
        {identity && (
          <p data-testid="app-version" className="mt-1 text-sm text-muted-foreground">
            Version {identity.version}
          </p>
        )}
      </header>

      {error && (
        <p role="alert" className="max-w-xl rounded-md border border-destructive px-4 py-2 text-sm text-destructive">
          {error}
        </p>
      )}

      {identity && (
        <section className="w-full max-w-2xl space-y-4">
          <p className="text-sm">
            <span className="text-muted-foreground">Log folder: </span>
            <code data-testid="log-directory" className="break-all">
              {identity.logDirectory}
            </code>
          </p>

          <div className="flex items-center gap-3">
            <button
              type="button"
              onClick={checkBackend}
              disabled={backendCheck.state === 'running'}
              className="rounded-md bg-primary px-3 py-1.5 text-sm text-primary-foreground disabled:opacity-60"
            >
              Check analysis backend
            </button>
            {backendCheck.state === 'done' && (
              <span
                data-testid="backend-check"
                className={backendCheck.ok ? 'text-sm' : 'text-sm text-destructive'}
              >
                {backendCheck.text}
              </span>
            )}
          </div>

          <div className="rounded-md border bg-card p-3">
            <h2 className="mb-2 text-xs font-medium uppercase text-muted-foreground">Application log</h2>
            <ul data-testid="log-records" className="max-h-64 space-y-0.5 overflow-auto font-mono text-xs">
              {logRecords.map((record, index) => (
                <li key={index} data-level={LEVEL_NAMES[record.level] ?? record.level}>
                  {record.message}
                </li>
              ))}
            </ul>
          </div>
        </section>
      )}
    </main>
  );
}
