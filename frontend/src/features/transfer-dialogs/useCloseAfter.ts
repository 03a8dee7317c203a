// A dialog that closes itself a moment after it is done, so that its last
// message can be read.
import { useEffect } from 'react';

export function useCloseAfter(done: boolean, delayMs: number, close: () => void): void {
  useEffect(() => {
    if (!done) return;
    const timer = setTimeout(close, delayMs);
    return () => clearTimeout(timer);
  }, [done, delayMs, close]);
}
