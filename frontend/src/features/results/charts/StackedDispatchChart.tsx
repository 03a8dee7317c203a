// Stacked areas over a time axis with line series on top (the demand
// line), a legend whose chips hide and show series, room for a time-range
// selector, and the PNG and CSV exports.
import { Download, FileText } from 'lucide-react';
import { useMemo, useRef, type ReactElement, type ReactNode } from 'react';
import { Area, CartesianGrid, ComposedChart, Line, Tooltip, XAxis, YAxis } from 'recharts';
import { chartCsv } from '@/components/ui';
import { Chart, ChartTooltip, type ChartConfig } from '@/components/ui/chart';
import { ChartEmpty, ChartExportButtons, ChartFrame, ChartLoading } from '@/components/ui/chart-card';
import { exportChartCsv, exportChartPng } from '@/components/ui/chart-export';
import { cn } from '@/lib/utils';
import { downsampleChartData, formatSeriesLabel, UNMET_LOAD, UNMET_LOAD_COLOUR, UNMET_LOAD_LABEL, type ChartRow, type ChartSeries } from './series';

export interface StackedDispatchChartProps {
  data: readonly ChartRow[];
  series: readonly ChartSeries[];
  lineSeries?: readonly ChartSeries[];
  /** The series listed in the legend; `series` when absent. */
  allSeries?: readonly ChartSeries[];
  title?: ReactNode;
  description?: ReactNode;
  xAxisKey: string;
  yAxisLabel?: string;
  xAxisLabel?: string;
  height?: number;
  className?: string;
  showExportButtons?: boolean;
  exportFilename?: string;
  customTooltip?: ReactElement;
  timeRangeSelector?: ReactNode;
  emptyState?: ReactNode;
  loading?: boolean;
  loadingMessage?: string;
  noCard?: boolean;
  maxDataPoints?: number;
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
  title,
  description,
  xAxisKey,
  yAxisLabel = 'Value',
  xAxisLabel = 'Time',
  height = 400,
  className,
  showExportButtons = true,
  exportFilename = 'chart',
  customTooltip,
  timeRangeSelector,
  emptyState,
  loading = false,
  loadingMessage = 'Loading...',
  noCard = false,
  maxDataPoints = 1000,
  showLegend = true,
  legendPosition = 'bottom',
  onLegendToggle,
  hiddenSeries = NOTHING_HIDDEN,
}: StackedDispatchChartProps) {
  const plot = useRef<HTMLDivElement>(null);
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

  const actions = showExportButtons ? (
    <ChartExportButtons
      csvIcon={<FileText />}
      pngIcon={<Download />}
      onCsv={() =>
        void exportChartCsv(
          data.length > 0,
          () => chartCsv(data, xAxisKey, areas.map((s) => s.key)),
          exportFilename,
        )
      }
      onPng={() => void exportChartPng(plot.current, exportFilename)}
    />
  ) : undefined;

  let body: ReactNode;
  if (loading) body = <ChartLoading height={height} message={loadingMessage} />;
  else if (data.length === 0) body = <ChartEmpty height={height} emptyState={emptyState} />;
  else
    body = (
      <>
        {timeRangeSelector}
        <div ref={plot} data-testid="chart-plot">
          <Chart config={config} style={{ height }} className="aspect-auto w-full">
            <ComposedChart data={drawn} margin={{ left: 12, right: 12, top: 12, bottom: showLegend ? 48 : 24 }}>
              <CartesianGrid vertical={false} />
              <XAxis
                dataKey={xAxisKey}
                tickLine={false}
                axisLine={false}
                tickMargin={8}
                minTickGap={32}
                label={{ value: xAxisLabel, position: 'insideBottom', offset: -8 }}
              />
              <YAxis
                tickLine={false}
                axisLine={false}
                tickMargin={8}
                label={{ value: yAxisLabel, angle: -90, position: 'insideLeft', offset: 8 }}
              />
              <Tooltip content={customTooltip ?? <ChartTooltip className="w-[150px]" nameKey="series" />} />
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
          </Chart>
        </div>
        {showLegend && (
          <DispatchLegend
            areas={allSeries ?? series}
            lines={lineSeries}
            hidden={hiddenSeries}
            onToggle={onLegendToggle}
            top={legendPosition === 'top'}
          />
        )}
      </>
    );

  return (
    <ChartFrame title={title} description={description} actions={actions} noCard={noCard} className={className}>
      {body}
    </ChartFrame>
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
