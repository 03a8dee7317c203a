// The editor's chart: its title, the "Export CSV" and "Export PNG" buttons,
// the loading and empty states, and over the chart a movable time window
// (the first 168 periods at first). The exports take what the chart shows:
// the PNG is the plot, the CSV the window's rows ("hour,value").
import { Calendar, Eye, Loader2 } from 'lucide-react';
import { useMemo, useRef, useState } from 'react';
import { TimeWindowSlider } from '@/components/ui';
import { chartCsv } from '@/components/ui/chart-data';
import { exportChartCsv, exportChartPng } from '@/components/ui/chart-export';
import { ChartExportButtons } from '@/components/ui/chart-export-buttons';
import { SeriesChart, type ChartRow } from './SeriesChart';

/** The periods the window shows at first. */
export const WINDOW = 168;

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

export function EditorChart({ rows, hasPoints, loading, readOnly, displayName, unit, exportFilename }: EditorChartProps) {
  // Null: the window is still at its starting place, the first 168 periods.
  const [chosenWindow, setWindowRange] = useState<[number, number] | null>(null);
  const plot = useRef<HTMLDivElement>(null);

  const [winStart, winEnd] = chosenWindow ?? [0, Math.min(WINDOW, rows.length)];
  const windowRows = useMemo(() => rows.slice(Math.max(0, winStart), Math.min(rows.length, winEnd)), [rows, winStart, winEnd]);
  const hours = useMemo(() => rows.map((r) => r.hour), [rows]);
  const shown = rows.length > 0 && hasPoints ? windowRows : [];

  return (
    <div className="flex min-w-0 flex-1 flex-col gap-2 overflow-auto p-4">
      <div className="flex items-start gap-2">
        <div className="min-w-0">
          <div className="text-sm font-semibold">{readOnly ? 'Timeseries Data' : 'Timeseries Editor'}</div>
          <div className="text-xs text-muted-foreground">{displayName}</div>
        </div>
        <div className="ml-auto">
          <ChartExportButtons
            onCsv={() => void exportChartCsv(shown.length > 0, () => chartCsv(shown as unknown as Record<string, unknown>[], 'hour', ['value']), exportFilename)}
            onPng={() => void exportChartPng(plot.current, exportFilename)}
          />
        </div>
      </div>
      {loading ? (
        <div className="flex items-center gap-2 text-sm text-muted-foreground">
          <Loader2 className="h-4 w-4 animate-spin" /> Loading timeseries data...
        </div>
      ) : shown.length === 0 ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-1 text-muted-foreground" data-testid="chart-empty">
          {readOnly ? <Eye className="h-6 w-6" /> : <Calendar className="h-6 w-6" />}
          <div className="text-sm font-medium">No timeseries data</div>
          <div className="text-xs">{readOnly ? 'No timeseries data to display' : 'Generate synthetic data to get started'}</div>
        </div>
      ) : (
        <>
          <TimeWindowSlider labels={hours} window={[winStart, winEnd]} onChange={setWindowRange} />
          <div ref={plot} data-testid="chart-plot" className="bg-background">
            <SeriesChart rows={windowRows} unit={unit} yLabel={unit || 'Value'} />
          </div>
        </>
      )}
    </div>
  );
}
