// The time window shared by the stacked dispatch and the Data Explorer: a
// two-thumb slider over the dispatch rows, at least 24 periods wide. While a
// thumb moves only the caption follows it; the window changes on release.
import { useState } from 'react';
import { Slider } from '@/components/ui';
import type { DispatchChartRow } from './dispatch';

export interface TimeWindow {
  start: number;
  end: number;
}

export const INITIAL_WINDOW: TimeWindow = { start: 0, end: 168 };
export const MIN_WINDOW = 24;

/** The rows from start up to but not including end, clipped to the rows there are. */
export const windowRows = <T,>(rows: readonly T[], window: TimeWindow): T[] => rows.slice(Math.max(0, window.start), Math.max(0, window.end));

const labelAt = (rows: readonly DispatchChartRow[], i: number) => rows[Math.min(Math.max(i, 0), rows.length - 1)]?.hour ?? '';

export function TimeRangeSelector({
  rows,
  window,
  onChange,
}: {
  rows: readonly DispatchChartRow[];
  window: TimeWindow;
  onChange: (window: TimeWindow) => void;
}) {
  const [moving, setMoving] = useState<[number, number] | null>(null);
  if (rows.length === 0) return null;
  const [start, end] = moving ?? [Math.min(window.start, rows.length), Math.min(window.end, rows.length)];
  return (
    <div data-testid="time-range" className="space-y-2 rounded-md border bg-muted/30 px-3 py-2">
      <div className="flex items-center justify-between text-xs">
        <span className="font-medium">Time Range</span>
        <span data-testid="time-range-caption" className="font-mono text-muted-foreground">
          {labelAt(rows, start)} → {labelAt(rows, end - 1)}
        </span>
      </div>
      <Slider
        min={0}
        max={rows.length}
        step={1}
        minStepsBetweenThumbs={Math.min(MIN_WINDOW, rows.length)}
        value={[start, end]}
        onValueChange={(value) => setMoving([value[0], value[1]])}
        onValueCommit={(value) => {
          setMoving(null);
          onChange({ start: value[0], end: value[1] });
        }}
        aria-label="Time Range"
      />
      <div className="flex justify-between font-mono text-[11px] text-muted-foreground">
        <span>{rows[0].hour}</span>
        <span>{rows[rows.length - 1].hour}</span>
      </div>
    </div>
  );
}
