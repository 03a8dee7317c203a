// The results view: what the analysis backend stored after solving the
// current network, in the current scenario (the master without one): the
// Output Summary (key figures and the full solver output, of all years or
// one), the Data Explorer (any component timeseries) and the Chart Gallery
// (stacked dispatch, dispatch mix, capacity mix). Mounted for the life of
// the layout; it reads only while its tab is active. Its choices (view,
// chart, year, time window, hidden series, explorer) outlive network and
// scenario changes; its data always come from the current ones. The layout
// is drawn again at every poll of the job queue: the view is drawn only when
// its own inputs change, so that, hidden, its charts are not drawn at no size.
import { useQueryClient } from '@tanstack/react-query';
import { Check, ChevronDown, RefreshCw } from 'lucide-react';
import { memo, useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import {
  Button,
  Card,
  CardContent,
  CardDescription,
  CardHeader,
  CardTitle,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  IconButton,
} from '@/components/ui';
import { eventBus } from '@/events';
import { useNetworkManager } from '@/features/network-manager';
import { cn } from '@/lib/utils';
import { ChartGallery, CHART_TYPES, type ChartType } from './ChartGallery';
import { DataExplorer, type ExplorerState } from './DataExplorer';
import { buildDispatchRows, carrierColourMap } from './dispatch';
import { OutputSummary } from './OutputSummary';
import { SolveAction } from './SolveAction';
import { buildSummary, type SummaryYear } from './summary';
import { INITIAL_WINDOW, type TimeWindow } from './TimeRangeSelector';
import { dropSolveOutputs, useResultsData } from './useResultsData';

export type ResultsView = 'output-summary' | 'chart-builder' | 'operations';

const VIEWS: Array<{ id: ResultsView | 'financials'; label: string }> = [
  { id: 'output-summary', label: 'Output Summary' },
  { id: 'chart-builder', label: 'Data Explorer' },
  { id: 'operations', label: 'Chart Gallery' },
  { id: 'financials', label: 'Financials' },
];

/** A dropdown of the card header: the current choice, and the choices with the current one ticked. */
function Choice<T extends string | number>({
  label,
  minWidth,
  current,
  options,
  onChoose,
  testId,
}: {
  label: string;
  minWidth: number;
  current: T;
  options: Array<{ value: T; label: string }>;
  onChoose: (value: T) => void;
  testId: string;
}) {
  return (
    <div className="flex items-center gap-2 text-sm">
      {label}
      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <Button variant="outline" size="sm" className="justify-between" style={{ minWidth }} data-testid={testId}>
            {options.find((o) => o.value === current)?.label ?? String(current)}
            <ChevronDown />
          </Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end">
          {options.map((o) => (
            <DropdownMenuItem key={String(o.value)} onSelect={() => onChoose(o.value)} className="justify-between gap-4">
              {o.label}
              {o.value === current && <Check className="h-4 w-4" />}
            </DropdownMenuItem>
          ))}
        </DropdownMenuContent>
      </DropdownMenu>
    </div>
  );
}

function ViewCard({ title, description, actions, children }: { title: string; description: string; actions?: ReactNode; children: ReactNode }) {
  return (
    <Card className="min-h-[450px]" data-testid="results-view-card">
      <CardHeader className="flex-row flex-wrap items-start justify-between gap-4 space-y-0">
        <div className="space-y-1.5">
          <CardTitle>{title}</CardTitle>
          <CardDescription>{description}</CardDescription>
        </div>
        {actions}
      </CardHeader>
      <CardContent>{children}</CardContent>
    </Card>
  );
}

export const ResultsViewer = memo(function ResultsViewer({ isActive }: { isActive: boolean }) {
  const queryClient = useQueryClient();
  const { currentNetwork } = useNetworkManager();
  const dbPath = currentNetwork?.dbPath ?? '';
  const networkId = currentNetwork?.networkInfo.id ?? 0;
  const scenarioId = currentNetwork?.currentScenarioId ?? null;
  const target = useMemo(() => (currentNetwork ? { dbPath, networkId, scenarioId } : null), [currentNetwork, dbPath, networkId, scenarioId]);
  const data = useResultsData(target, isActive);

  const [view, setView] = useState<ResultsView>('output-summary');
  const [chartType, setChartType] = useState<ChartType>('stacked-dispatch');
  const [summaryYear, setSummaryYear] = useState<SummaryYear>('all');
  const [window, setWindow] = useState<TimeWindow>(INITIAL_WINDOW);
  const [hidden, setHidden] = useState<ReadonlySet<string>>(new Set());
  const [explorer, setExplorer] = useState<ExplorerState>({ componentType: 'GENERATOR', scenarioId: null, added: [] });

  // The explorer's points belong to one file and current scenario: a change empties them.
  const epoch = `${dbPath}|${scenarioId ?? 'main'}`;
  useEffect(
    () => () => queryClient.removeQueries({ predicate: (q) => q.queryKey[0] === 'db' && q.queryKey[4] === 'explorer-series' }),
    [epoch, queryClient],
  );

  // A completed solve, or the user's refresh, drops what the last solve left in the cache.
  const refresh = useCallback(() => void dropSolveOutputs(queryClient), [queryClient]);
  useEffect(() => eventBus.on('network-modified', refresh), [refresh]);

  const { rows, carriers } = useMemo(() => buildDispatchRows(data.dispatch), [data.dispatch]);
  const colours = useMemo(() => carrierColourMap(data.dispatch), [data.dispatch]);
  // The first rows shorten the initial week to what there is; a window the user moved stays.
  useEffect(() => {
    if (rows.length > 0) setWindow((w) => (w.start === 0 && w.end === 168 ? { start: 0, end: Math.min(168, rows.length) } : w));
  }, [rows]);

  const years = useMemo(() => (data.stored?.years ?? []).map((y) => y.year).sort((a, b) => a - b), [data.stored]);
  // A year the current network's results do not hold shows all years.
  const year: SummaryYear = summaryYear !== 'all' && years.includes(summaryYear) ? summaryYear : 'all';
  const summary = useMemo(() => buildSummary(data.stored?.result, data.stored?.years ?? [], year), [data.stored, year]);

  const toggleSeries = useCallback(
    (key: string, hide: boolean) =>
      setHidden((set) => {
        const next = new Set(set);
        if (hide) next.add(key);
        else next.delete(key);
        return next;
      }),
    [],
  );

  let card: ReactNode;
  if (view === 'output-summary')
    card = (
      <ViewCard
        title="Output Summary"
        description="Network optimization results and key metrics"
        actions={
          summary && (
            <Choice
              label="View:"
              minWidth={140}
              testId="summary-year"
              current={year}
              options={[{ value: 'all' as SummaryYear, label: 'All Years' }, ...years.map((y) => ({ value: y as SummaryYear, label: String(y) }))]}
              onChoose={setSummaryYear}
            />
          )
        }
      >
        <OutputSummary
          loading={data.resultsLoading}
          error={data.resultsError}
          onRetry={data.retryResults}
          summary={summary}
          currency={data.currency}
          year={year}
        />
      </ViewCard>
    );
  else if (view === 'operations')
    card = (
      <ViewCard
        title={CHART_TYPES[chartType].title}
        description={CHART_TYPES[chartType].description}
        actions={
          <Choice
            label="Chart Type:"
            minWidth={160}
            testId="chart-type"
            current={chartType}
            options={(Object.keys(CHART_TYPES) as ChartType[]).map((type) => ({ value: type, label: CHART_TYPES[type].title }))}
            onChoose={setChartType}
          />
        }
      >
        <ChartGallery
          chartType={chartType}
          dispatch={data.dispatch}
          dispatchLoading={data.dispatchLoading}
          dispatchError={data.dispatchError}
          onRetryDispatch={data.retryDispatch}
          rows={rows}
          carriers={carriers}
          colours={colours}
          timeResolution={currentNetwork?.networkInfo.time_resolution ?? null}
          yearResults={data.stored?.years ?? []}
          window={window}
          onWindowChange={setWindow}
          hiddenSeries={hidden}
          onLegendToggle={toggleSeries}
        />
      </ViewCard>
    );
  else
    card = (
      <ViewCard title="Data Explorer" description="Build custom charts from network data">
        {currentNetwork ? (
          <DataExplorer
            shown={isActive}
            dbPath={dbPath}
            networkId={networkId}
            scenarios={currentNetwork.scenarios}
            epoch={epoch}
            state={explorer}
            onStateChange={setExplorer}
            dispatchRows={rows}
            window={window}
            onWindowChange={setWindow}
          />
        ) : (
          <p className="text-sm text-muted-foreground">Open a network to explore its timeseries.</p>
        )}
      </ViewCard>
    );

  return (
    <div data-testid="results-viewer" className="h-full overflow-auto">
      <div className="space-y-6 p-6">
        <div className="flex flex-wrap items-center justify-between gap-4">
          <div className="flex flex-wrap items-center gap-6">
            <h1 className="text-[28px] font-bold leading-tight">Results</h1>
            <div role="tablist" aria-label="Results views" className="inline-flex rounded-lg border bg-muted p-1">
              {VIEWS.map((v) => (
                <button
                  key={v.id}
                  type="button"
                  role="tab"
                  aria-selected={view === v.id}
                  disabled={v.id === 'financials'}
                  onClick={() => v.id !== 'financials' && setView(v.id)}
                  className={cn(
                    'rounded-md px-3 py-1.5 text-sm font-medium transition-colors',
                    view === v.id ? 'bg-blue-600 text-white shadow' : 'text-muted-foreground hover:text-foreground',
                    v.id === 'financials' && 'cursor-not-allowed opacity-50',
                  )}
                >
                  {v.label}
                </button>
              ))}
            </div>
          </div>
          <div className="flex items-center gap-2">
            <SolveAction
              target={
                currentNetwork
                  ? { dbPath, networkId, networkName: currentNetwork.networkInfo.name, scenarioId, solverName: data.solverName }
                  : null
              }
            />
            <IconButton label="Refresh results" onClick={refresh} disabled={!currentNetwork}>
              <RefreshCw />
            </IconButton>
          </div>
        </div>
        {!currentNetwork && <p className="text-sm text-muted-foreground">Open a network database to see its results.</p>}
        {card}
      </div>
    </div>
  );
});
