// The log buffer: the native events "backend-log",
// "backend-error" and "main-log" become lines "[time] text" ("ERROR: "
// before a backend error), flushed to the list every 200 ms or at once at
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

export interface LogBuffer {
  lines: string[];
  clear(): void;
}

export function useLogBuffer(): LogBuffer {
  const [lines, setLines] = useState<string[]>([]);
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
    const add = (event: string) => (e: { payload: unknown }) => {
      pending.current.push(formatLogLine(event, String(e.payload)));
      if (pending.current.length >= FLUSH_AT_LINES) flush();
      else if (!timer.current) timer.current = setTimeout(flush, FLUSH_DELAY_MS);
    };
    const events = [NATIVE_EVENTS.BACKEND_LOG, NATIVE_EVENTS.BACKEND_ERROR, NATIVE_EVENTS.MAIN_LOG];
    Promise.all(events.map((name) => listen(name, add(name))))
      .then((fns) => {
        if (ended) fns.forEach((fn) => fn());
        else stops.push(...fns);
      })
      .catch((error) => console.error('❌ Failed to set up log listeners:', error));
    return () => {
      ended = true;
      flush();
      stops.forEach((fn) => fn());
    };
  }, [flush]);

  const clear = useCallback(() => setLines([]), []);
  return { lines, clear };
}
