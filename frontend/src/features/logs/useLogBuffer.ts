// The log buffer: the native events "backend-log",
// "backend-error" and "main-log" become lines "[time] text" ("ERROR: "
// before a backend error), and the application log's warnings and errors
// ("log://log" records of level 4 and 5, marked "WARN: " and "ERROR: "), flushed to the list every 200 ms or at once at
// 50 pending lines, and the list keeps its last 500 lines.
import { useCallback, useEffect, useRef, useState } from 'react';
import { listen, NATIVE_EVENTS, type UnlistenFn } from '@/bridge';

export const FLUSH_DELAY_MS = 200;
export const FLUSH_AT_LINES = 50;
export const MAX_LINES = 500;

export function formatLogLine(event: string, text: string, at: Date = new Date()): string {
  const prefix = event === NATIVE_EVENTS.BACKEND_ERROR ? 'ERROR: ' : '';
  return `[${at.toLocaleTimeString()}] ${prefix}${text}`;
}

/** The line of an application log record, or null for one below a warning. */
export function formatLogRecord(record: { message: string; level: number }, at: Date = new Date()): string | null {
  if (record.level < 4) return null;
  return `[${at.toLocaleTimeString()}] ${record.level >= 5 ? 'ERROR' : 'WARN'}: ${record.message}`;
}

export interface LogBuffer {
  lines: string[];
  /** True once every log event is listened to: lines sent before then are not shown. */
  listening: boolean;
  clear(): void;
}

export function useLogBuffer(): LogBuffer {
  const [lines, setLines] = useState<string[]>([]);
  const [listening, setListening] = useState(false);
  const pending = useRef<string[]>([]);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const flush = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    const batch = pending.current.splice(0);
    if (batch.length > 0) setLines((list) => [...list, ...batch].slice(-MAX_LINES));
  }, []);

  useEffect(() => {
    const stops: UnlistenFn[] = [];
    let ended = false;
    const push = (line: string) => {
      pending.current.push(line);
      if (pending.current.length >= FLUSH_AT_LINES) flush();
      else if (!timer.current) timer.current = setTimeout(flush, FLUSH_DELAY_MS);
    };
    const add = (event: string) => (e: { payload: unknown }) => push(formatLogLine(event, String(e.payload)));
    const events = [NATIVE_EVENTS.BACKEND_LOG, NATIVE_EVENTS.BACKEND_ERROR, NATIVE_EVENTS.MAIN_LOG];
    const record = (e: { payload: unknown }) => {
      const payload = e.payload as { message?: unknown; level?: unknown } | null;
      if (!payload || typeof payload.message !== 'string' || typeof payload.level !== 'number') return;
      const line = formatLogRecord({ message: payload.message, level: payload.level });
      if (line) push(line);
    };
    Promise.all([...events.map((name) => listen(name, add(name))), listen(NATIVE_EVENTS.LOG_RECORD, record)])
      .then((fns) => {
        if (ended) fns.forEach((fn) => fn());
        else {
          stops.push(...fns);
          setListening(true);
        }
      })
      .catch((error) => console.error('❌ Failed to set up log listeners:', error));
    return () => {
      ended = true;
      flush();
      stops.forEach((fn) => fn());
    };
  }, [flush]);

  const clear = useCallback(() => setLines([]), []);
  return { lines, listening, clear };
}
