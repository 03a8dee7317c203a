// A time window over a run of labelled points: a two-thumb slider, at least
// `minSteps` points wide, with the labels at the thumbs above it and the
// first and last labels under it. While a thumb moves only the caption
// follows it; the window changes when the thumb is released.
import { useState } from 'react';
import { Slider } from './slider';

/** The window [start, end): the points from start up to but not including end. */
export type TimeWindowRange = readonly [number, number];

export interface TimeWindowSliderProps {
  labels: readonly string[];
  window: TimeWindowRange;
  onChange(window: [number, number]): void;
  minSteps?: number;
  'data-testid'?: string;
}

const labelAt = (labels: readonly string[], i: number) => labels[Math.min(Math.max(i, 0), labels.length - 1)] ?? '';

export function TimeWindowSlider({ labels, window, onChange, minSteps = 24, 'data-testid': testId = 'time-range' }: TimeWindowSliderProps) {
  const [moving, setMoving] = useState<[number, number] | null>(null);
  if (labels.length === 0) return null;
  const [start, end] = moving ?? [Math.min(window[0], labels.length), Math.min(window[1], labels.length)];
  return (
    <div data-testid={testId} className="space-y-2 rounded-md border bg-muted/30 px-3 py-2">
      <div className="flex items-center justify-between text-xs">
        <span className="font-medium">Time Range</span>
        <span data-testid={`${testId}-caption`} className="font-mono text-muted-foreground">
          {labelAt(labels, start)} → {labelAt(labels, end - 1)}
        </span>
      </div>
      <Slider
        min={0}
        max={labels.length}
        step={1}
        minStepsBetweenThumbs={Math.min(minSteps, labels.length)}
        value={[start, end]}
        onValueChange={(value) => setMoving([value[0], value[1]])}
        onValueCommit={(value) => {
          setMoving(null);
          onChange([value[0], value[1]]);
        }}
        aria-label="Time Range"
      />
      <div className="flex justify-between font-mono text-[11px] text-muted-foreground">
        <span>{labels[0]}</span>
        <span>{labels[labels.length - 1]}</span>
      </div>
    </div>
  );
}
