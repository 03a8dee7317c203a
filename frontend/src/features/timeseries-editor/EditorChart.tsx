// The editor's chart: the kit's chart card without a card of its own (its
// title, the "Export CSV" and "Export PNG" buttons, the loading and empty
// states, one smooth line) and over the chart a movable time window (the
// first 168 periods at first). The exports take what the chart shows: the
// PNG is the plot as drawn, the CSV the window's rows ("hour,value").
import { Calendar, Eye } from 'lucide-react';
import { useMemo, useState } from 'react';
import { TimeWindowSlider } from '@/components/ui';
import { ChartCard } from '@/components/ui/chart-card';

/** The periods the window shows at first. */
export const WINDOW = 168;

export interface ChartRow {
  period_index: number;
  value: number | null;
  hour: string;
  timestamp: number;
}

export interface EditorChartProps {
  /** One row per period, in period order. */
  rows: readonly ChartRow[];
  /** Whether the series has any point. */
  hasPoints: boolean;
  loading: boolean;
  readOnly: boolean;
  displayName: string;
  unit?: string | null;
  /** The exported files' name, without its extension. */
  exportFilename: string;
}

/** The hovered period: its index, its time and its value (three decimals) with the unit. */
export function EditorTooltip({ active, payload, unit }: { active?: boolean; payload?: ReadonlyArray<{ payload?: ChartRow }>; unit?: string | null }) {
  const row = active ? payload?.[0]?.payload : undefined;
  if (!row) return null;
  return (
    <div data-testid="editor-tooltip" className="rounded border bg-popover px-2 py-1 text-xs text-popover-foreground shadow">
      <div>Period: {row.period_index}</div>
      <div>{row.hour}</div>
      <div>
        Value: {typeof row.value === 'number' ? row.value.toFixed(3) : 'N/A'}
        {unit ? ` ${unit}` : ''}
      </div>
    </div>
  );
}

export function EditorChart({ rows, hasPoints, loading, readOnly, displayName, unit, exportFilename }: EditorChartProps) {
  // Null: the window is still at its starting place, the first 168 periods.
  const [chosenWindow, setWindowRange] = useState<[number, number] | null>(null);

  const [winStart, winEnd] = chosenWindow ?? [0, Math.min(WINDOW, rows.length)];
  const windowRows = useMemo(() => rows.slice(Math.max(0, winStart), Math.min(rows.length, winEnd)), [rows, winStart, winEnd]);
  const hours = useMemo(() => rows.map((r) => r.hour), [rows]);
  const shown = rows.length > 0 && hasPoints ? windowRows : [];

  return (
    <div data-testid="editor-chart" className="min-w-0 flex-1 overflow-auto p-4">
      <ChartCard
        noCard
        data={shown as unknown as Record<string, unknown>[]}
        series={[{ key: 'value', label: displayName, color: 'hsl(var(--primary))', strokeWidth: 2, dot: false }]}
        xAxisKey="hour"
        yAxisLabel={unit || 'Value'}
        xAxisLabel="Time"
        height={280}
        title={readOnly ? 'Timeseries Data' : 'Timeseries Editor'}
        description={displayName}
        loading={loading}
        loadingMessage="Loading timeseries data..."
        exportFilename={exportFilename}
        maxDataPoints={1000}
        customTooltip={<EditorTooltip unit={unit} />}
        timeRangeSelector={<TimeWindowSlider labels={hours} window={[winStart, winEnd]} onChange={setWindowRange} />}
        emptyState={
          <div data-testid="chart-empty" className="flex flex-col items-center gap-1 text-muted-foreground">
            {readOnly ? <Eye className="h-6 w-6" /> : <Calendar className="h-6 w-6" />}
            <div className="text-sm font-medium">No timeseries data</div>
            <div className="text-xs">{readOnly ? 'No timeseries data to display' : 'Generate synthetic data to get started'}</div>
          </div>
        }
      />
    </div>
  );
}
