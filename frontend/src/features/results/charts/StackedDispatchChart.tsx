// Stacked areas over a time axis with line series on top (the demand
// line), a legend whose chips hide and show series, room for a time-range
// selector, and the PNG and CSV exports.
import { Download, FileText } from 'lucide-react';
import { useMemo, type ReactNode } from 'react';
import { Area, ComposedChart, Line } from 'recharts';
import { chartCsv } from '@/components/ui';
import type { ChartConfig } from '@/components/ui/chart';
import { TimeChartFrame, timeAxes, type TimeChartOptions } from '@/components/ui/chart-card';
import { cn } from '@/lib/utils';
import { downsampleChartData, formatSeriesLabel, UNMET_LOAD, UNMET_LOAD_COLOUR, UNMET_LOAD_LABEL, type ChartRow, type ChartSeries } from './series';

export interface StackedDispatchChartProps extends TimeChartOptions {
  data: readonly ChartRow[];
  series: readonly ChartSeries[];
  lineSeries?: readonly ChartSeries[];
  /** The series listed in the legend; `series` when absent. */
  allSeries?: readonly ChartSeries[];
  showLegend?: boolean;
  legendPosition?: 'top' | 'bottom';
  onLegendToggle?: (key: string, hide: boolean) => void;
  hiddenSeries?: ReadonlySet<string>;
}

const NOTHING_HIDDEN: ReadonlySet<string> = new Set();

/** The drawn rows: reduced, and each visible line broken where its value is 0 or missing. */
export function drawnDispatchRows(data: readonly ChartRow[], lines: readonly ChartSeries[], maxDataPoints: number): ChartRow[] {
  return downsampleChartData(data, maxDataPoints).map((row) => {
    const out = { ...row };
    for (const line of lines) {
      const v = out[line.key];
      if (v === 0 || v === null || v === undefined) delete out[line.key];
    }
    return out;
  });
}

export function StackedDispatchChart({
  data,
  series,
  lineSeries = [],
  allSeries,
  xAxisKey,
  yAxisLabel = 'Value',
  xAxisLabel = 'Time',
  customTooltip,
  maxDataPoints = 1000,
  showLegend = true,
  legendPosition = 'bottom',
  onLegendToggle,
  hiddenSeries = NOTHING_HIDDEN,
  ...frame
}: StackedDispatchChartProps) {
  const areas = useMemo(() => series.filter((s) => !hiddenSeries.has(s.key)), [series, hiddenSeries]);
  const lines = useMemo(() => lineSeries.filter((s) => !hiddenSeries.has(s.key)), [lineSeries, hiddenSeries]);
  const drawn = useMemo(() => drawnDispatchRows(data, lines, maxDataPoints), [data, lines, maxDataPoints]);
  const config: ChartConfig = useMemo(
    () => ({
      xAxis: { label: xAxisLabel },
      yAxis: { label: yAxisLabel },
      ...Object.fromEntries(areas.map((s) => [s.key, { label: s.label, color: s.color }])),
    }),
    [areas, xAxisLabel, yAxisLabel],
  );
  const animate = data.length <= 1000;

  return (
    <TimeChartFrame
      rowCount={data.length}
      makeCsv={() => chartCsv(data, xAxisKey, areas.map((s) => s.key))}
      config={config}
      icons={{ csv: <FileText />, png: <Download /> }}
      chart={
        <ComposedChart data={drawn} margin={{ left: 12, right: 12, top: 12, bottom: showLegend ? 48 : 24 }}>
          {timeAxes(xAxisKey, xAxisLabel, yAxisLabel, customTooltip)}
          {areas.map((s) => (
            <Area
              key={s.key}
              dataKey={s.key}
              name={s.key === UNMET_LOAD ? UNMET_LOAD_LABEL : s.label}
              type="linear"
              stackId="dispatch"
              stroke={s.color}
              fill={s.color}
              fillOpacity={s.fillOpacity ?? 0.8}
              strokeWidth={s.strokeWidth ?? 1}
              isAnimationActive={animate}
            />
          ))}
          {lines.map((s) => (
            <Line
              key={s.key}
              dataKey={s.key}
              name={s.label}
              type="linear"
              stroke={s.color}
              strokeWidth={s.strokeWidth ?? 1}
              strokeDasharray={s.strokeDasharray}
              dot={false}
              isAnimationActive={animate}
            />
          ))}
        </ComposedChart>
      }
      under={
        showLegend && (
          <DispatchLegend
            areas={allSeries ?? series}
            lines={lineSeries}
            hidden={hiddenSeries}
            onToggle={onLegendToggle}
            top={legendPosition === 'top'}
          />
        )
      }
      {...frame}
    />
  );
}

function DispatchLegend({
  areas,
  lines,
  hidden,
  onToggle,
  top,
}: {
  areas: readonly ChartSeries[];
  lines: readonly ChartSeries[];
  hidden: ReadonlySet<string>;
  onToggle?: (key: string, hide: boolean) => void;
  top: boolean;
}) {
  const chip = (s: ChartSeries, swatch: ReactNode, label: ReactNode) => (
    <button
      key={s.key}
      type="button"
      data-testid={`legend-${s.key}`}
      aria-pressed={!hidden.has(s.key)}
      onClick={() => onToggle?.(s.key, !hidden.has(s.key))}
      className={cn(
        'flex items-center gap-1.5 rounded-md border px-2 py-1 text-xs transition-opacity hover:bg-accent',
        hidden.has(s.key) && 'bg-muted opacity-50',
      )}
    >
      {swatch}
      {label}
    </button>
  );
  return (
    <div data-testid="dispatch-legend" className={cn('flex flex-wrap justify-center gap-2', top && 'mb-4')}>
      {areas.map((s) =>
        s.key === UNMET_LOAD
          ? chip(
              s,
              <span className="h-4 w-4 shrink-0 rounded-sm" style={{ backgroundColor: UNMET_LOAD_COLOUR }} />,
              <span className="font-bold" style={{ color: UNMET_LOAD_COLOUR }}>
                {UNMET_LOAD_LABEL}
              </span>,
            )
          : chip(s, <span className="h-4 w-4 shrink-0 rounded-sm" style={{ backgroundColor: s.color }} />, formatSeriesLabel(s.label)),
      )}
      {lines.map((s) => chip(s, <span className="h-0.5 w-4 shrink-0" style={{ backgroundColor: s.color }} />, formatSeriesLabel(s.label)))}
    </div>
  );
}
