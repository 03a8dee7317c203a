// The Data Explorer: pick any component timeseries of the current network
// (by type and scenario), add it as a line, and see the lines over the
// shared time window.
import { useQueries, useQuery } from '@tanstack/react-query';
import { Activity, ChevronDown, X } from 'lucide-react';
import { useMemo } from 'react';
import type { ComponentType, Id, Scenario } from '@/bridge';
import {
  Button,
  Combobox,
  DropdownMenu,
  DropdownMenuCheckboxItem,
  DropdownMenuContent,
  DropdownMenuTrigger,
} from '@/components/ui';
import { ChartCard } from '@/components/ui/chart-card';
import type { DispatchChartRow } from './dispatch';
import {
  EXPLORER_TYPES,
  explorerRows,
  indexPoints,
  loadCatalogue,
  loadSeriesPoints,
  scenarioName,
  seriesCacheKey,
  seriesColours,
  seriesId,
  seriesLabel,
  type AddedSeries,
  type ExplorerSeriesInfo,
} from './explorer';
import { TimeRangeSelector, windowRows, type TimeWindow } from './TimeRangeSelector';
import { resultsKey } from './useResultsData';

export interface ExplorerState {
  componentType: ComponentType;
  scenarioId: Id | null;
  added: AddedSeries[];
}

export interface DataExplorerProps {
  /** True while the explorer is the view shown and the results tab is active. */
  shown: boolean;
  dbPath: string;
  networkId: Id;
  scenarios: readonly Scenario[];
  epoch: string;
  state: ExplorerState;
  onStateChange: (update: (state: ExplorerState) => ExplorerState) => void;
  dispatchRows: readonly DispatchChartRow[];
  window: TimeWindow;
  onWindowChange: (window: TimeWindow) => void;
}

/** The scenario and component type the catalogue lists. */
function ExplorerSelectors({
  scenarios,
  state,
  onStateChange,
}: Pick<DataExplorerProps, 'scenarios' | 'state' | 'onStateChange'>) {
  const others = scenarios.filter((s) => s.name !== 'Main');
  return (
    <div className="flex flex-wrap items-center gap-4">
      <label className="flex items-center gap-2 text-sm">
        Scenario:
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <Button variant="outline" size="sm" className="min-w-[150px] justify-between" data-testid="explorer-scenario">
              {scenarioName(scenarios, state.scenarioId)}
              <ChevronDown />
            </Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent>
            <DropdownMenuCheckboxItem checked={state.scenarioId === null} onSelect={() => onStateChange((s) => ({ ...s, scenarioId: null }))}>
              Main
            </DropdownMenuCheckboxItem>
            {others.map((scenario) => (
              <DropdownMenuCheckboxItem
                key={scenario.id}
                checked={state.scenarioId === scenario.id}
                onSelect={() => onStateChange((s) => ({ ...s, scenarioId: scenario.id }))}
              >
                {scenario.name}
              </DropdownMenuCheckboxItem>
            ))}
          </DropdownMenuContent>
        </DropdownMenu>
      </label>
      <label className="flex items-center gap-2 text-sm">
        Component Type:
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <Button variant="outline" size="sm" className="min-w-[150px] justify-between" data-testid="explorer-type">
              {state.componentType}
              <ChevronDown />
            </Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent>
            {EXPLORER_TYPES.map((type) => (
              <DropdownMenuCheckboxItem
                key={type}
                checked={state.componentType === type}
                onSelect={() => onStateChange((s) => ({ ...s, componentType: type }))}
              >
                {type}
              </DropdownMenuCheckboxItem>
            ))}
          </DropdownMenuContent>
        </DropdownMenu>
      </label>
    </div>
  );
}

export function DataExplorer({ shown, dbPath, networkId, scenarios, epoch, state, onStateChange, dispatchRows, window, onWindowChange }: DataExplorerProps) {
  const catalogue = useQuery({
    queryKey: resultsKey(dbPath, networkId, 'explorer-catalogue', state.componentType, state.scenarioId),
    enabled: shown,
    staleTime: 0,
    queryFn: () => loadCatalogue(dbPath, networkId, state.componentType, state.scenarioId, scenarios),
  });
  const entries = useMemo(() => (catalogue.isError ? [] : (catalogue.data ?? [])), [catalogue.isError, catalogue.data]);
  const cataloguing = catalogue.isFetching && !catalogue.data;

  // Series added under other results (another file, another current scenario) show no values until added again.
  const current = state.added.filter((s) => s.epoch === epoch);
  const points = useQueries({
    queries: current.map((series) => ({
      queryKey: resultsKey(dbPath, networkId, 'explorer-series', seriesCacheKey(series.info)),
      queryFn: () => loadSeriesPoints(dbPath, series.info),
      staleTime: Infinity,
    })),
  });
  const pointsVersion = points.map((q) => q.dataUpdatedAt).join(',');
  const fetching = points.some((q) => q.isFetching);
  const indexes = useMemo(() => {
    const map = new Map<string, Map<number, number | null>>();
    current.forEach((series, i) => {
      const data = points[i]?.data;
      if (data) map.set(series.id, indexPoints(data));
    });
    return map;
    // The points change with their fetch times; the array of query results is new on every render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pointsVersion, state.added, epoch]);

  const shownRows = useMemo(() => windowRows(dispatchRows, window), [dispatchRows, window]);
  const rows = useMemo(() => explorerRows(shownRows, state.added, indexes), [shownRows, state.added, indexes]);
  const series = state.added.map((s, i) => ({
    key: s.id,
    label: seriesLabel(s.info),
    color: seriesColours(i).line,
    strokeWidth: 2,
    dot: false,
    activeDot: { r: 5 },
  }));

  const addedIds = state.added.map((s) => s.id);
  const choose = (value: string | number | Array<string | number>) => {
    const chosen = (Array.isArray(value) ? value : [value]).map(String);
    onStateChange((s) => {
      const kept = s.added.filter((a) => chosen.includes(a.id));
      const fresh = chosen
        .filter((id) => !kept.some((a) => a.id === id))
        .map((id) => entries.find((e) => seriesId(e) === id))
        .filter((info): info is ExplorerSeriesInfo => info !== undefined)
        .map((info) => ({ id: seriesId(info), info, epoch }));
      return { ...s, added: [...kept, ...fresh] };
    });
  };
  const remove = (id: string) => onStateChange((s) => ({ ...s, added: s.added.filter((a) => a.id !== id) }));

  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center gap-4 rounded-md bg-muted/50 p-3 text-sm">
        <ExplorerSelectors scenarios={scenarios} state={state} onStateChange={onStateChange} />
        <div className="flex items-center gap-2">
        Add Series:
        <Combobox
          multiple
          keepOpen
          width={400}
          value={addedIds}
          onChange={choose}
          placeholder={cataloguing ? 'Loading...' : 'Search and select series...'}
          options={entries.map((info) => ({
            value: seriesId(info),
            label: seriesLabel(info),
            description: info.componentName,
            disabled: addedIds.includes(seriesId(info)),
          }))}
          selectedItemRenderer={() => (
            <span className="truncate text-muted-foreground">
              {cataloguing ? 'Loading...' : addedIds.length === 0 ? 'No series selected' : `${addedIds.length} series selected`}
            </span>
          )}
        />
        </div>
      </div>
      {state.added.length > 0 && (
        <div className="flex flex-wrap gap-2">
          {state.added.map((s, i) => {
            const c = seriesColours(i);
            return (
              <span
                key={s.id}
                data-testid="series-chip"
                className="inline-flex items-center gap-1.5 rounded-full border px-2.5 py-1 text-xs"
                style={{ backgroundColor: c.background, borderColor: c.border, color: c.text }}
              >
                <span className="h-2 w-2 rounded-full" style={{ backgroundColor: c.dot }} />
                {seriesLabel(s.info)}
                <button type="button" aria-label={`Remove ${seriesLabel(s.info)}`} onClick={() => remove(s.id)}>
                  <X className="h-3 w-3" />
                </button>
              </span>
            );
          })}
        </div>
      )}
      <TimeRangeSelector rows={dispatchRows} window={window} onChange={onWindowChange} />
      <ChartCard
        data={rows}
        series={series}
        xAxisKey="hour"
        yAxisLabel="Value"
        xAxisLabel="Time"
        height={400}
        maxDataPoints={1000}
        exportFilename="timeseries-chart"
        noCard
        loading={fetching && rows.length === 0}
        loadingMessage="Generating chart data..."
        emptyState={
          <div className="flex flex-col items-center gap-2">
            <Activity className="h-8 w-8 text-muted-foreground" />
            <p className="text-sm font-medium">No timeseries selected</p>
            <p className="text-sm text-muted-foreground">Choose component type and add series from the dropdowns above</p>
          </div>
        }
      />
      {series.length > 0 && rows.length > 0 && (
        <div data-testid="explorer-legend" className="flex flex-wrap gap-4 text-xs">
          {series.map((s) => (
            <span key={s.key} className="flex items-center gap-1.5">
              <span className="h-3 w-3 rounded-sm" style={{ backgroundColor: s.color }} />
              {s.label}
            </span>
          ))}
        </div>
      )}
    </div>
  );
}
