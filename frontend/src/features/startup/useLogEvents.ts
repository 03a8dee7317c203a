// The latest records of the application log, as the native side sends them
// to the page ("log://log" events).
import { useEffect, useState } from 'react';
import { listen } from '@/bridge';

export interface LogRecord {
  message: string;
  level: number;
}

export const LOG_EVENT = 'log://log';

export function useLogEvents(limit: number): LogRecord[] {
  const [records, setRecords] = useState<LogRecord[]>([]);
  useEffect(() => {
    let unlisten: (() => void) | undefined;
    let cancelled = false;
    listen<LogRecord>(LOG_EVENT, (event) => {
      setRecords((previous) => [...previous, event.payload].slice(-limit));
    })
      .then((fn) => {
        if (cancelled) fn();
        else unlisten = fn;
      })
      .catch((error) => console.warn('⚠️ [StartupPage] cannot follow the log:', error));
    return () => {
      cancelled = true;
      unlisten?.();
    };
  }, [limit]);
  return records;
}
