// The time window shared by the stacked dispatch and the Data Explorer: a
// two-thumb slider over the dispatch rows, at least 24 periods wide. While a
// thumb moves only the caption follows it; the window changes on release.
import { useMemo } from 'react';
import { TimeWindowSlider } from '@/components/ui';
import type { DispatchChartRow } from './dispatch';

export interface TimeWindow {
  start: number;
  end: number;
}

export const INITIAL_WINDOW: TimeWindow = { start: 0, end: 168 };
export const MIN_WINDOW = 24;

/** The rows from start up to but not including end, clipped to the rows there are. */
export const windowRows = <T,>(rows: readonly T[], window: TimeWindow): T[] => rows.slice(Math.max(0, window.start), Math.max(0, window.end));

export function TimeRangeSelector({
  rows,
  window,
  onChange,
}: {
  rows: readonly DispatchChartRow[];
  window: TimeWindow;
  onChange: (window: TimeWindow) => void;
}) {
  const labels = useMemo(() => rows.map((r) => r.hour), [rows]);
  return (
    <TimeWindowSlider
      labels={labels}
      window={[window.start, window.end]}
      minSteps={MIN_WINDOW}
      onChange={([start, end]) => onChange({ start, end })}
    />
  );
}
