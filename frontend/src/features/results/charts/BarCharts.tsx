// Bars per category: `StackedBarChart` stacks one bar per series (a year's
// carriers), `SingleYearBarChart` draws one bar per category in its own
// colour. Both export their plot as PNG and their data as CSV.
import { useRef, type ReactNode } from 'react';
import { Bar, BarChart, CartesianGrid, Cell, Tooltip, XAxis, YAxis } from 'recharts';
import { chartCsv, csvTable } from '@/components/ui';
import { Chart, ChartTooltip, type ChartConfig } from '@/components/ui/chart';
import { ChartEmpty, ChartExportButtons, ChartLoading } from '@/components/ui/chart-card';
import { exportChartCsv, exportChartPng } from '@/components/ui/chart-export';
import { cn } from '@/lib/utils';
import type { ChartRow, ChartSeries } from './series';

interface BarFrameProps {
  height?: number;
  loading?: boolean;
  loadingMessage?: string;
  emptyState?: ReactNode;
  className?: string;
  showExportButtons?: boolean;
  exportFilename?: string;
}

const MARGIN = { top: 20, right: 30, left: 30, bottom: 80 };
type Radius = [number, number, number, number];

/** The corner radii of series number i of n in one stack: the bottom bar rounded below, the top one above. */
export function stackRadius(i: number, n: number, r = 4): Radius {
  if (i === 0) return [0, 0, r, r];
  if (i === n - 1) return [r, r, 0, 0];
  return [0, 0, 0, 0];
}

function BarFrame({
  height = 400,
  loading = false,
  loadingMessage = 'Loading...',
  emptyState,
  className,
  showExportButtons = true,
  exportFilename = 'bar-chart',
  empty,
  csv,
  children,
}: BarFrameProps & { empty: boolean; csv: () => string; children: (plot: React.RefObject<HTMLDivElement>) => ReactNode }) {
  const plot = useRef<HTMLDivElement>(null);
  if (loading) return <ChartLoading height={height} message={loadingMessage} />;
  if (empty) return <ChartEmpty height={height} emptyState={emptyState ?? <p className="text-sm text-muted-foreground">No data available</p>} />;
  return (
    <div className={cn('space-y-2', className)}>
      {showExportButtons && (
        <div className="flex justify-end">
          <ChartExportButtons
            onCsv={() => void exportChartCsv(!empty, csv, exportFilename)}
            onPng={() => void exportChartPng(plot.current, exportFilename)}
          />
        </div>
      )}
      <div style={{ height }} className="flex justify-center">
        {children(plot)}
      </div>
    </div>
  );
}

function axes(xAxisKey: string, yAxisLabel: string | undefined) {
  return [
    <CartesianGrid key="grid" vertical={false} />,
    <XAxis
      key="x"
      dataKey={xAxisKey}
      tickLine={false}
      axisLine={false}
      tickMargin={10}
      angle={-45}
      textAnchor="end"
      height={60}
      interval={0}
    />,
    // The label stands in the chart's left margin, outside the axis and its
    // ticks, so that wide tick numbers (12,000) never run into it.
    <YAxis
      key="y"
      tickMargin={10}
      width={70}
      label={yAxisLabel ? { value: yAxisLabel, angle: -90, position: 'left', offset: 10, style: { textAnchor: 'middle' } } : undefined}
    />,
  ];
}

export interface StackedBarChartProps extends BarFrameProps {
  data: readonly ChartRow[];
  series: readonly ChartSeries[];
  xAxisKey: string;
  yAxisLabel?: string;
}

export function StackedBarChart({ data, series, xAxisKey, yAxisLabel, ...frame }: StackedBarChartProps) {
  const config: ChartConfig = Object.fromEntries(series.map((s) => [s.key, { label: s.label, color: s.color }]));
  return (
    <BarFrame {...frame} empty={data.length === 0} csv={() => chartCsv(data, xAxisKey, series.map((s) => s.key))}>
      {(plot) => (
        <div ref={plot} data-testid="chart-plot" className="aspect-video h-full max-w-full">
          <Chart config={config} className="h-full w-full">
            <BarChart data={data as ChartRow[]} margin={MARGIN}>
              {axes(xAxisKey, yAxisLabel)}
              <Tooltip content={<ChartTooltip />} />
              {series.map((s, i) => (
                <Bar key={s.key} dataKey={s.key} name={s.label} stackId="stack" fill={s.color} radius={stackRadius(i, series.length)} />
              ))}
            </BarChart>
          </Chart>
        </div>
      )}
    </BarFrame>
  );
}

export interface SingleYearBarItem {
  category: string;
  value: number;
  color: string;
}

export interface SingleYearBarChartProps extends BarFrameProps {
  data: readonly SingleYearBarItem[];
  yAxisLabel?: string;
}

/** "Category,Value,Color", then one line per item. */
export const singleYearCsv = (items: readonly SingleYearBarItem[]) =>
  csvTable(
    ['Category', 'Value', 'Color'],
    items.map((item) => [item.category, item.value, item.color]),
  );

export function SingleYearBarChart({ data, yAxisLabel, ...frame }: SingleYearBarChartProps) {
  const rows = data.map((item) => ({ category: item.category, value: item.value, fill: item.color }));
  const config: ChartConfig = { value: { label: yAxisLabel || 'Value' } };
  return (
    <BarFrame {...frame} empty={data.length === 0} csv={() => singleYearCsv(data)}>
      {(plot) => (
        <div ref={plot} data-testid="chart-plot" className="aspect-video h-full max-w-full">
          <Chart config={config} className="h-full w-full">
            <BarChart data={rows} margin={MARGIN}>
              {axes('category', yAxisLabel)}
              <Tooltip cursor={false} content={<ChartTooltip hideLabel />} />
              <Bar dataKey="value" radius={8}>
                {rows.map((row) => (
                  <Cell key={row.category} fill={row.fill} />
                ))}
              </Bar>
            </BarChart>
          </Chart>
        </div>
      )}
    </BarFrame>
  );
}
