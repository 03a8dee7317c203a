// The Chart Gallery's body: the stacked dispatch over the time window, the
// dispatch mix (energy by carrier, per year when there are several) and the
// capacity mix (installed capacity by carrier, per year).
import { Activity } from 'lucide-react';
import { useMemo, type ReactNode } from 'react';
import type { CarrierDispatchData, SolveResultByYear } from '@/bridge';
import { SingleYearBarChart, StackedBarChart } from './charts/BarCharts';
import { StackedDispatchChart } from './charts/StackedDispatchChart';
import { dispatchAreaSeries, dispatchMix, TOTAL_DEMAND_SERIES, type DispatchChartRow, type MixChart } from './dispatch';
import { StatusMessage } from './StatusMessage';
import { capacityMix, singleYearItems } from './summary';
import { TimeRangeSelector, windowRows, type TimeWindow } from './TimeRangeSelector';

export type ChartType = 'stacked-dispatch' | 'dispatch-mix' | 'capacity-mix';

export const CHART_TYPES: Record<ChartType, { title: string; description: string }> = {
  'stacked-dispatch': { title: 'Stacked Dispatch', description: 'Hourly energy generation by technology over time' },
  'dispatch-mix': { title: 'Dispatch Mix', description: 'Total energy generation by technology' },
  'capacity-mix': { title: 'Capacity Mix', description: 'Total installed capacity by technology' },
};

function EmptyChart({ title, text }: { title: string; text: string }) {
  return (
    <div className="flex flex-col items-center gap-2 text-center">
      <Activity className="h-8 w-8 text-muted-foreground" />
      <p className="text-sm font-medium">{title}</p>
      <p className="text-sm text-muted-foreground">{text}</p>
    </div>
  );
}

function MixBars({ mix, yAxisLabel, emptyState, exportFilename }: { mix: MixChart; yAxisLabel: string; emptyState: ReactNode; exportFilename: string }) {
  if (mix.years.length <= 1)
    return <SingleYearBarChart data={singleYearItems(mix)} yAxisLabel={yAxisLabel} height={400} emptyState={emptyState} exportFilename={exportFilename} />;
  return (
    <StackedBarChart
      data={mix.rows}
      series={mix.series}
      xAxisKey="category"
      yAxisLabel={yAxisLabel}
      height={400}
      emptyState={emptyState}
      exportFilename={exportFilename}
    />
  );
}

export interface ChartGalleryProps {
  chartType: ChartType;
  dispatch: CarrierDispatchData | undefined;
  dispatchLoading: boolean;
  dispatchError: string | null;
  onRetryDispatch: () => void;
  rows: readonly DispatchChartRow[];
  carriers: readonly string[];
  colours: Record<string, string>;
  timeResolution: string | null;
  yearResults: readonly SolveResultByYear[];
  window: TimeWindow;
  onWindowChange: (window: TimeWindow) => void;
  hiddenSeries: ReadonlySet<string>;
  onLegendToggle: (key: string, hide: boolean) => void;
}

export function ChartGallery(props: ChartGalleryProps) {
  const { chartType, dispatch, rows, carriers, colours, timeResolution, yearResults, window } = props;
  const allSeries = useMemo(() => dispatchAreaSeries(carriers, colours), [carriers, colours]);
  const series = useMemo(() => allSeries.filter((s) => !props.hiddenSeries.has(s.key)), [allSeries, props.hiddenSeries]);
  const shown = useMemo(() => windowRows(rows, window), [rows, window]);
  const mix = useMemo(() => dispatchMix(dispatch, timeResolution), [dispatch, timeResolution]);

  if (props.dispatchLoading) return <StatusMessage kind="loading" text="Loading dispatch data..." />;
  if (props.dispatchError) return <StatusMessage kind="error" text={props.dispatchError} onRetry={props.onRetryDispatch} />;

  if (chartType === 'stacked-dispatch') {
    if (shown.length === 0) return <StatusMessage kind="empty" text="No data available for the selected time period." />;
    return (
      <StackedDispatchChart
        data={shown}
        series={series}
        allSeries={allSeries}
        lineSeries={[TOTAL_DEMAND_SERIES]}
        xAxisKey="hour"
        yAxisLabel="Power (MW)"
        xAxisLabel="Time"
        noCard
        maxDataPoints={1000}
        exportFilename="chart"
        timeRangeSelector={<TimeRangeSelector rows={rows} window={window} onChange={props.onWindowChange} />}
        hiddenSeries={props.hiddenSeries}
        onLegendToggle={props.onLegendToggle}
      />
    );
  }

  if (chartType === 'dispatch-mix') {
    if (mix.rows.length === 0) return <StatusMessage kind="empty" text="No dispatch mix data available." />;
    return (
      <MixBars
        mix={mix}
        yAxisLabel="Energy (GWh)"
        exportFilename="bar-chart"
        emptyState={<EmptyChart title="No dispatch data" text="No data available" />}
      />
    );
  }

  const capacity = capacityMix(yearResults, colours);
  if (!capacity) return <StatusMessage kind="empty" text="No capacity data available." />;
  return (
    <MixBars
      mix={capacity}
      yAxisLabel="Capacity (MW)"
      exportFilename="bar-chart"
      emptyState={<EmptyChart title="No capacity data" text="Run the optimization solver to view capacity results" />}
    />
  );
}
