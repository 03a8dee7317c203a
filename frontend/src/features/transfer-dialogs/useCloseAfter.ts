// A dialog that closes itself a moment after it is done, so that its last
// message can be read. The owner's close may be a new function at every
// drawing of the owner; that does not start the wait again.
import { useEffect, useRef } from 'react';

export function useCloseAfter(done: boolean, delayMs: number, close: () => void): void {
  const latest = useRef(close);
  latest.current = close;
  useEffect(() => {
    if (!done) return;
    const timer = setTimeout(() => latest.current(), delayMs);
    return () => clearTimeout(timer);
  }, [done, delayMs]);
}
