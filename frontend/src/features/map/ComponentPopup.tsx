// The card that plots a component's timeseries over the map (bottom right):
// its timeseries attributes in a select, the chosen one drawn over the
// network's periods, in a time window (the first 48 periods at first) that a
// two-thumb slider moves.
import { ChartColumn } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { command, type AttributeValue } from '@/bridge';
import { Badge, Card, TimeWindowSlider } from '@/components/ui';
import { ChartCard } from '@/components/ui/chart-card';
import { humaniseAttributeName } from '@/features/symbology';
import type { MapAsset } from './MapLayerManager';

export interface ComponentPopupProps {
  asset: MapAsset | null;
  visible: boolean;
  dbPath: string | null;
  scenarioId: number | null;
}

interface Point {
  period: number;
  value: number | null;
  time: string;
}

/** The window the chart shows when its data arrive. */
const FIRST_WINDOW = 48;

interface Option {
  name: string;
  label: string;
}

function hasSeries(value: AttributeValue): boolean {
  if ('Timeseries' in value) return value.Timeseries.length > 0;
  if ('TimeseriesLazy' in value) return value.TimeseriesLazy.length > 0;
  return false;
}

export function ComponentPopup({ asset, visible, dbPath, scenarioId }: ComponentPopupProps) {
  const [options, setOptions] = useState<Option[]>([]);
  const [chosen, setChosen] = useState<string>('');
  const [points, setPoints] = useState<Point[]>([]);
  const [range, setRange] = useState<[number, number]>([0, 0]);
  const [loading, setLoading] = useState(false);

  useEffect(() => {
    if (!visible || !asset || !dbPath) {
      setOptions([]);
      setChosen('');
      setPoints([]);
      return;
    }
    let current = true;
    const type = asset.component_type.toUpperCase() as Parameters<typeof command<'list_validation_rules'>>[1]['componentType'];
    Promise.all([
      command('list_validation_rules', { dbPath, componentType: type }).catch(() => []),
      command('get_component_with_attributes_scenario_aware_single', { dbPath, componentId: asset.id, attributeNames: [], scenarioId }),
    ])
      .then(([rules, read]) => {
        if (!current) return;
        const names = new Map(rules.map((r) => [r.attribute_name, r.display_name]));
        const list = Object.entries(read.attributes)
          .filter(([, v]) => hasSeries(v))
          .map(([name]) => ({ name, label: names.get(name) || humaniseAttributeName(name) }));
        setOptions(list);
        setChosen((c) => (c && list.some((o) => o.name === c) ? c : (list[0]?.name ?? c)));
      })
      .catch((error) => console.error('❌ [ComponentPopup] Failed to load the component:', error));
    return () => {
      current = false;
    };
  }, [visible, asset, dbPath, scenarioId]);

  useEffect(() => {
    if (!visible || !asset || !dbPath || !chosen || !options.some((o) => o.name === chosen)) {
      setPoints([]);
      return;
    }
    let current = true;
    setLoading(true);
    Promise.all([
      command('get_network_time_periods', { request: { db_path: dbPath, network_id: asset.network_id } }),
      command('get_timeseries_attribute', { dbPath, componentId: asset.id, attributeName: chosen, scenarioId }),
    ])
      .then(([periods, points]) => {
        if (!current) return;
        const byIndex = new Map(points.map((p) => [p.period_index, p.value]));
        setPoints(
          periods.map((p) => ({
            period: p.period_index,
            value: byIndex.get(p.period_index) ?? null,
            time: p.formatted_time || `Period ${p.period_index}`,
          })),
        );
        setRange([0, Math.min(FIRST_WINDOW, periods.length)]);
      })
      .catch((error) => {
        console.error('❌ [ComponentPopup] Failed to load the chart data:', error);
        if (current) setPoints([]);
      })
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [visible, asset, dbPath, chosen, options, scenarioId]);

  const labels = useMemo(() => points.map((p) => p.time), [points]);
  // The periods inside the window, one row each, as the chart card draws them.
  const rows = useMemo(() => points.slice(range[0], range[1]).map((p) => ({ period: p.period, value: p.value })), [points, range]);

  if (!visible || !asset) return null;
  const label = options.find((o) => o.name === chosen)?.label;
  return (
    <Card
      data-map-popup
      data-testid="component-popup"
      // Kept inside the map area however small it is: the header (with the
      // attribute selector) at the top, the chart scrolling below it.
      className="absolute bottom-3 right-3 z-20 flex max-h-[calc(100%-1.5rem)] w-[600px] max-w-[calc(100%-1.5rem)] flex-col p-3 shadow-lg"
      onClick={(e) => e.stopPropagation()}
    >
      <div className="mb-2 flex shrink-0 items-center gap-2" data-testid="component-popup-header">
        <span className="truncate text-sm font-semibold">{asset.name}</span>
        <Badge variant="secondary" className="text-[9px] uppercase">
          {asset.component_type}
        </Badge>
        <select
          aria-label="Timeseries attribute"
          className="ml-auto h-8 w-[300px] min-w-0 shrink rounded-md border bg-transparent px-2 text-sm"
          disabled={options.length === 0}
          value={chosen}
          onChange={(e) => setChosen(e.target.value)}
        >
          {options.length === 0 && <option value="">Searching for timeseries data...</option>}
          {options.map((o) => (
            <option key={o.name} value={o.name}>
              {o.label}
            </option>
          ))}
        </select>
      </div>
      <div className="min-h-0 overflow-y-auto">
        {!loading && <TimeWindowSlider data-testid="popup-time-range" labels={labels} window={range} onChange={setRange} />}
        <div
          className="mt-2"
          data-testid="popup-chart"
          data-first-period={rows[0]?.period}
          data-last-period={rows[rows.length - 1]?.period}
        >
          <ChartCard
            data={rows}
            series={[{ key: 'value', label: label ?? 'Value', color: 'hsl(var(--primary))', strokeWidth: 1.5, dot: false, activeDot: { r: 4 } }]}
            xAxisKey="period"
            yAxisLabel="Value"
            xAxisLabel="Timestep"
            height={225}
            maxDataPoints={1000}
            title="Component Timeseries"
            description={label ?? 'Select an attribute'}
            showExportButtons={false}
            loading={loading}
            loadingMessage="Loading chart data..."
            emptyState={
              <div className="flex flex-col items-center gap-1 text-sm text-muted-foreground">
                <ChartColumn className="h-6 w-6" />
                {options.length === 0 ? 'Searching for timeseries data...' : chosen ? 'No data points found' : 'Select a timeseries attribute to view chart'}
              </div>
            }
          />
        </div>
      </div>
    </Card>
  );
}
