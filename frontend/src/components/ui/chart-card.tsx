// The ready-made line-chart card with its exports, and the pieces every
// chart card shares: the export buttons, the loading and the empty state,
// and the header drawn as a card header or, with noCard, as a plain block.
import { Loader2 } from 'lucide-react';
import { useRef, type ReactElement, type ReactNode } from 'react';
import { CartesianGrid, Line, LineChart, Tooltip, XAxis, YAxis } from 'recharts';
import { cn } from '@/lib/utils';
import { ChartExportButtons } from './chart-export-buttons';
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from './card';
import { Chart, ChartTooltip, type ChartConfig } from './chart';
import { chartCsv, reducePoints } from './chart-data';
import { exportChartCsv, exportChartPng } from './chart-export';

export { ChartExportButtons };

export function ChartLoading({ height, message }: { height: number; message: string }) {
  return (
    <div className="flex flex-col items-center justify-center gap-2 text-sm text-muted-foreground" style={{ height }}>
      <Loader2 className="h-5 w-5 animate-spin" />
      {message}
    </div>
  );
}

export function ChartEmpty({ height, emptyState }: { height: number; emptyState?: ReactNode }) {
  return (
    <div className="flex flex-col items-center justify-center text-center" style={{ height }}>
      {emptyState ?? (
        <>
          <p className="text-sm font-medium">No data available</p>
          <p className="text-sm text-muted-foreground">Select data to display a chart</p>
        </>
      )}
    </div>
  );
}

/** A card with a header (title, description, actions) or, with noCard, the same as plain blocks. */
export function ChartFrame({
  title,
  description,
  actions,
  noCard,
  className,
  children,
}: {
  title?: ReactNode;
  description?: ReactNode;
  actions?: ReactNode;
  noCard: boolean;
  className?: string;
  children: ReactNode;
}) {
  const hasHeader = Boolean(title || description || actions);
  const texts = (
    <div className="min-w-0 space-y-1.5">
      {title && (noCard ? <h3 className="font-semibold leading-none tracking-tight">{title}</h3> : <CardTitle>{title}</CardTitle>)}
      {description && (noCard ? <p className="text-sm text-muted-foreground">{description}</p> : <CardDescription>{description}</CardDescription>)}
    </div>
  );
  if (noCard)
    return (
      <div className={cn('space-y-4', className)}>
        {hasHeader && (
          <div className="flex items-start justify-between gap-4">
            {texts}
            {actions}
          </div>
        )}
        {children}
      </div>
    );
  return (
    <Card className={className}>
      {hasHeader && (
        <CardHeader className="flex-row items-start justify-between gap-4 space-y-0">
          {texts}
          {actions}
        </CardHeader>
      )}
      <CardContent className={cn('space-y-4', !hasHeader && 'pt-6')}>{children}</CardContent>
    </Card>
  );
}

/**
 * A chart over time in its frame: the export buttons in the header, then
 * the loading or empty state, or the time-range selector, the plot (the
 * element an image is made of) and what comes under it (a legend).
 */
/** The frame's part of a chart's options: its texts, sizes, states and exports. */
export type TimeChartFrameOptions = Omit<TimeChartOptions, 'xAxisKey' | 'yAxisLabel' | 'xAxisLabel' | 'customTooltip' | 'maxDataPoints'>;

export function TimeChartFrame({
  rowCount,
  makeCsv,
  config,
  chart,
  under,
  icons,
  title,
  description,
  height = 400,
  className,
  showExportButtons = true,
  exportFilename = 'chart',
  timeRangeSelector,
  emptyState,
  loading = false,
  loadingMessage = 'Loading...',
  noCard = false,
}: TimeChartFrameOptions & {
  rowCount: number;
  makeCsv: () => string;
  config: ChartConfig;
  chart: ReactElement;
  under?: ReactNode;
  icons?: { csv: ReactNode; png: ReactNode };
}) {
  const plot = useRef<HTMLDivElement>(null);
  const actions = showExportButtons ? (
    <ChartExportButtons
      csvIcon={icons?.csv}
      pngIcon={icons?.png}
      onCsv={() => void exportChartCsv(rowCount > 0, makeCsv, exportFilename)}
      onPng={() => void exportChartPng(plot.current, exportFilename)}
    />
  ) : undefined;

  let body: ReactNode;
  if (loading) body = <ChartLoading height={height} message={loadingMessage} />;
  else if (rowCount === 0) body = <ChartEmpty height={height} emptyState={emptyState} />;
  else
    body = (
      <>
        {timeRangeSelector}
        <div ref={plot} data-testid="chart-plot">
          <Chart config={config} style={{ height }} className="aspect-auto w-full">
            {chart}
          </Chart>
        </div>
        {under}
      </>
    );

  return (
    <ChartFrame title={title} description={description} actions={actions} noCard={noCard} className={className}>
      {body}
    </ChartFrame>
  );
}

/**
 * The axes of a chart over time: horizontal grid lines (or a dashed grid
 * both ways), the x axis on the key with its label below, the y axis with its
 * label turned at its left, and the tooltip (the kit's, unless one is given).
 */
export function timeAxes(
  xAxisKey: string,
  xAxisLabel: string,
  yAxisLabel: string,
  customTooltip?: ReactElement,
  dashedGrid = false,
) {
  return [
    dashedGrid ? <CartesianGrid key="grid" strokeDasharray="3 3" /> : <CartesianGrid key="grid" vertical={false} />,
    <XAxis
      key="x"
      dataKey={xAxisKey}
      tickLine={false}
      axisLine={false}
      tickMargin={8}
      minTickGap={32}
      label={{ value: xAxisLabel, position: 'insideBottom', offset: -8 }}
    />,
    <YAxis
      key="y"
      tickLine={false}
      axisLine={false}
      tickMargin={8}
      label={{ value: yAxisLabel, angle: -90, position: 'insideLeft', offset: 8 }}
    />,
    <Tooltip key="tooltip" content={customTooltip ?? <ChartTooltip className="w-[150px]" nameKey="series" />} />,
  ];
}

export interface ChartCardSeries {
  key: string;
  label: string;
  color: string;
  strokeWidth?: number;
  dot?: boolean | { r: number };
  activeDot?: boolean | { r: number };
}

/** What every chart over time takes besides its rows and series. */
export interface TimeChartOptions {
  xAxisKey: string;
  title?: ReactNode;
  description?: ReactNode;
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
}

export interface ChartCardProps extends TimeChartOptions {
  data: readonly Record<string, unknown>[] | null | undefined;
  series: readonly ChartCardSeries[];
  /** A dashed grid both ways instead of horizontal lines. */
  dashedGrid?: boolean;
}

/** A line per series over the x key, with the CSV and PNG exports. */
export function ChartCard({
  data,
  series,
  xAxisKey,
  yAxisLabel = 'Value',
  xAxisLabel = 'Time',
  customTooltip,
  maxDataPoints = 1000,
  dashedGrid = false,
  ...frame
}: ChartCardProps) {
  const rows = data ?? [];
  const drawn = reducePoints(rows, maxDataPoints);
  const animate = rows.length <= 1000;
  const config: ChartConfig = Object.fromEntries(series.map((s) => [s.key, { label: s.label, color: s.color }]));
  return (
    <TimeChartFrame
      rowCount={rows.length}
      makeCsv={() => chartCsv(rows, xAxisKey, series.map((s) => s.key))}
      config={config}
      chart={
        <LineChart data={drawn as Record<string, unknown>[]} margin={{ left: 12, right: 12, top: 12, bottom: 24 }}>
          {timeAxes(xAxisKey, xAxisLabel, yAxisLabel, customTooltip, dashedGrid)}
          {series.map((s) => (
            <Line
              key={s.key}
              dataKey={s.key}
              name={s.label}
              type="monotone"
              stroke={s.color}
              strokeWidth={s.strokeWidth ?? 2}
              dot={s.dot ?? false}
              activeDot={s.activeDot ?? { r: 5 }}
              isAnimationActive={animate}
            />
          ))}
        </LineChart>
      }
      {...frame}
    />
  );
}
