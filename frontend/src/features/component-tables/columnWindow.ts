// Only the columns in sight are drawn: a page of 50 rows by some 50
// attribute columns is thousands of editable cells, while a screen shows a
// dozen columns. Columns have fixed widths, so the ones in sight follow from
// the scroll position; the rest are stood in for by two spacers.
import { useEffect, useState } from 'react';

export interface ColumnWindow {
  /** First and last column drawn (inclusive). */
  from: number;
  to: number;
  /** Widths of the spacers before and after them. */
  before: number;
  after: number;
}

/** The columns within [scrollLeft, scrollLeft + width], with `overscan` more on each side. */
export function columnWindow(sizes: readonly number[], scrollLeft: number, width: number, overscan = 2): ColumnWindow {
  if (sizes.length === 0) return { from: 0, to: -1, before: 0, after: 0 };
  let start = 0;
  let x = 0;
  while (start < sizes.length - 1 && x + sizes[start] <= scrollLeft) x += sizes[start++];
  let end = start;
  let right = x + sizes[start];
  while (end < sizes.length - 1 && right < scrollLeft + width) right += sizes[++end];
  const from = Math.max(0, start - overscan);
  const to = Math.min(sizes.length - 1, end + overscan);
  const sum = (a: number, b: number) => sizes.slice(a, b).reduce((s, w) => s + w, 0);
  return { from, to, before: sum(0, from), after: sum(to + 1, sizes.length) };
}

/** The scroll position and width of a scrolling box, followed once a frame. */
export function useHorizontalView(element: HTMLElement | null): { scrollLeft: number; width: number } {
  const [view, setView] = useState({ scrollLeft: 0, width: typeof window === 'undefined' ? 1600 : window.innerWidth });
  useEffect(() => {
    if (!element) return;
    let frame = 0;
    const read = () => {
      frame = 0;
      const next = { scrollLeft: element.scrollLeft, width: element.clientWidth || window.innerWidth };
      setView((v) => (v.scrollLeft === next.scrollLeft && v.width === next.width ? v : next));
    };
    const onScroll = () => {
      if (!frame) frame = requestAnimationFrame(read);
    };
    read();
    element.addEventListener('scroll', onScroll, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(onScroll);
    observer?.observe(element);
    return () => {
      element.removeEventListener('scroll', onScroll);
      observer?.disconnect();
      if (frame) cancelAnimationFrame(frame);
    };
  }, [element]);
  return view;
}
