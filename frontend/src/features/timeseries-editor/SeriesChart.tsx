// The editor's line chart: the rows of the time window drawn as one SVG
// line (thinned to at most 1000 points), axis labels, and a tooltip of the
// hovered period.
import { useEffect, useMemo, useRef, useState } from 'react';
import { reducePoints } from '@/components/ui';

export interface ChartRow {
  period_index: number;
  value: number | null;
  hour: string;
  timestamp: number;
}

const PAD = { right: 12, top: 12, bottom: 36 };
// The y axis title is turned on its side in a band of its own at the left
// edge; the tick labels stand right of it, ending TICK_GAP before the plot.
// The left margin grows with the longest label (digits of 11 px text are
// at most about 7 px wide), so that no label reaches into the title's band.
export const TITLE_X = 14;
export const TITLE_BAND = 20;
export const TICK_GAP = 6;
const DIGIT_WIDTH = 7;

export const tickText = (t: number) => String(Number(t.toFixed(2)));

export function leftMargin(labels: readonly string[]): number {
  const longest = Math.max(0, ...labels.map((l) => l.length));
  return Math.max(56, TITLE_BAND + 4 + longest * DIGIT_WIDTH + TICK_GAP);
}

function niceTicks(min: number, max: number, count = 5): number[] {
  if (min === max) return [min];
  const step = (max - min) / (count - 1);
  return Array.from({ length: count }, (_, i) => min + step * i);
}

export function SeriesChart({ rows, unit, yLabel, height = 280 }: { rows: readonly ChartRow[]; unit?: string | null; yLabel: string; height?: number }) {
  const shown = useMemo(() => reducePoints(rows, 1000), [rows]);
  // Drawn at the width it is given, so that its text keeps its shape.
  const box = useRef<HTMLDivElement>(null);
  const [W, setWidth] = useState(1000);
  useEffect(() => {
    const element = box.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(([entry]) => {
      if (entry.contentRect.width > 0) setWidth(Math.round(entry.contentRect.width));
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  const [hover, setHover] = useState<number | null>(null);
  const values = shown.map((r) => r.value).filter((v): v is number => typeof v === 'number' && Number.isFinite(v));
  const min = Math.min(0, ...values);
  const max = values.length ? Math.max(...values) : 1;
  const top = max === min ? min + 1 : max;
  const ticks = niceTicks(min, top);
  const left = leftMargin(ticks.map(tickText));
  const innerW = W - left - PAD.right;
  const innerH = height - PAD.top - PAD.bottom;
  const x = (i: number) => left + (shown.length <= 1 ? innerW / 2 : (i / (shown.length - 1)) * innerW);
  const y = (v: number) => PAD.top + innerH - ((v - min) / (top - min)) * innerH;
  let path = '';
  shown.forEach((r, i) => {
    if (typeof r.value !== 'number') return;
    path += `${path === '' || typeof shown[i - 1]?.value !== 'number' ? 'M' : 'L'}${x(i).toFixed(1)},${y(r.value).toFixed(1)}`;
  });
  const hovered = hover !== null ? shown[hover] : null;

  return (
    <div ref={box} className="relative" data-testid="series-chart">
      <svg
        width={W}
        height={height}
        viewBox={`0 0 ${W} ${height}`}
        className="block"
        onMouseLeave={() => setHover(null)}
        onMouseMove={(e) => {
          const rect = e.currentTarget.getBoundingClientRect();
          const px = ((e.clientX - rect.left) / rect.width) * W;
          const i = Math.round(((px - left) / innerW) * (shown.length - 1));
          setHover(shown.length ? Math.min(shown.length - 1, Math.max(0, i)) : null);
        }}
      >
        {ticks.map((t) => (
          <g key={t}>
            <line x1={left} x2={W - PAD.right} y1={y(t)} y2={y(t)} className="stroke-border" strokeDasharray="3 3" />
            <text x={left - TICK_GAP} y={y(t) + 4} textAnchor="end" className="fill-muted-foreground text-[11px]" data-testid="y-tick">
              {tickText(t)}
            </text>
          </g>
        ))}
        <path d={path} fill="none" stroke="hsl(var(--primary))" strokeWidth={2} />
        {hovered && typeof hovered.value === 'number' && hover !== null && (
          <circle cx={x(hover)} cy={y(hovered.value)} r={4} fill="hsl(var(--primary))" />
        )}
        {shown.length > 0 && (
          <>
            <text x={left} y={height - 18} className="fill-muted-foreground text-[11px]">
              {shown[0].hour}
            </text>
            <text x={W - PAD.right} y={height - 18} textAnchor="end" className="fill-muted-foreground text-[11px]">
              {shown[shown.length - 1].hour}
            </text>
          </>
        )}
        <text x={left + innerW / 2} y={height - 4} textAnchor="middle" className="fill-muted-foreground text-[11px]">
          Time
        </text>
        <text
          x={TITLE_X}
          y={PAD.top + innerH / 2}
          transform={`rotate(-90 ${TITLE_X} ${PAD.top + innerH / 2})`}
          textAnchor="middle"
          className="fill-muted-foreground text-[11px]"
          data-testid="y-title"
        >
          {yLabel}
        </text>
      </svg>
      {hovered && (
        <div className="pointer-events-none absolute right-2 top-2 rounded border bg-popover px-2 py-1 text-xs shadow">
          <div>Period: {hovered.period_index}</div>
          <div>{hovered.hour}</div>
          <div>
            Value: {typeof hovered.value === 'number' ? hovered.value.toFixed(3) : 'N/A'}
            {unit ? ` ${unit}` : ''}
          </div>
        </div>
      )}
    </div>
  );
}
