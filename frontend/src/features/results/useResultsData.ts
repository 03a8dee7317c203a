// The results view's reads, through the query layer: the stored solve
// result with its years, the dispatch data (after a check that the network
// has time periods), and the network's currency and solver. They run while
// the view is active and there is a current network; a hidden view keeps
// what it last read.
//
// A solve's outputs are dropped, not only marked stale, when a solve job
// completes or the user refreshes (`dropSolveOutputs`): the view then shows
// its loading state until the new answers arrive, never the previous solve's
// figures as if they were current.
import { useQuery, type QueryClient, type QueryKey } from '@tanstack/react-query';
import { command, errorMessage, type CarrierDispatchData, type Id, type SolveResult, type SolveResultByYear } from '@/bridge';
import { queryKeys } from '@/lib/query';

/** The kinds of network data a solve writes or changes: read again from scratch after one. */
export const SOLVE_OUTPUT_KINDS = ['solve-results', 'carrier-dispatch', 'explorer-catalogue', 'explorer-series'] as const;
type SolveOutputKind = (typeof SOLVE_OUTPUT_KINDS)[number];

export const resultsKey = (dbPath: string, networkId: Id, kind: SolveOutputKind | 'results-config', ...params: unknown[]) =>
  queryKeys.networkData(dbPath, networkId, kind, ...params);

const isSolveOutput = (key: QueryKey) => key[0] === 'db' && (SOLVE_OUTPUT_KINDS as readonly unknown[]).includes(key[4]);

/** Forgets every cached solve output; the shown ones are read again at once. */
export function dropSolveOutputs(client: QueryClient): Promise<void> {
  return client.resetQueries({ predicate: (query) => isSolveOutput(query.queryKey) });
}

export interface ResultsTarget {
  dbPath: string;
  networkId: Id;
  scenarioId: Id | null;
}

export interface StoredResults {
  result: SolveResult | null;
  years: SolveResultByYear[];
}

export interface ResultsConfig {
  currency: string;
  solverName: string | null;
}

/** A failure's text, or the fallback when it has none. */
const failureText = (error: unknown, fallback: string) => (error ? errorMessage(error) || fallback : null);

export function useResultsData(target: ResultsTarget | null, active: boolean) {
  const enabled = active && target !== null;
  const { dbPath = '', networkId = 0, scenarioId = null } = target ?? {};

  const results = useQuery({
    queryKey: resultsKey(dbPath, networkId, 'solve-results', scenarioId),
    enabled,
    staleTime: 0,
    queryFn: async (): Promise<StoredResults> => {
      const result = await command('get_solve_results', { dbPath, networkId, scenarioId });
      const years = await command('get_solve_results_by_year', { dbPath, networkId, scenarioId });
      return { result, years: Array.isArray(years) ? years : [] };
    },
  });

  const dispatch = useQuery({
    queryKey: resultsKey(dbPath, networkId, 'carrier-dispatch', scenarioId),
    enabled,
    staleTime: 0,
    queryFn: async (): Promise<CarrierDispatchData> => {
      const periods = await command('get_network_time_periods', { request: { db_path: dbPath, network_id: networkId } });
      if (periods.length === 0) throw 'No time periods found in network';
      return command('get_carrier_dispatch_data_all_periods', { dbPath, networkId, scenarioId });
    },
  });

  const config = useQuery({
    queryKey: resultsKey(dbPath, networkId, 'results-config', scenarioId),
    enabled,
    staleTime: 0,
    queryFn: async (): Promise<ResultsConfig> => {
      try {
        const values = await command('get_network_config', {
          request: { db_path: dbPath, network_id: networkId, scenario_id: scenarioId },
        });
        const currency = values.currency;
        return {
          currency: currency === undefined || currency === null ? 'USD' : String(currency).replace(/"/g, '') || 'USD',
          solverName: typeof values.solver_name === 'string' ? values.solver_name : null,
        };
      } catch (error) {
        console.warn('Failed to fetch currency, using default USD:', error);
        return { currency: 'USD', solverName: null };
      }
    },
  });

  return {
    // A failed read leaves its source empty: no chart shows another network's data.
    stored: results.isError ? undefined : results.data,
    resultsLoading: results.isFetching && !results.data,
    resultsError: failureText(results.error, 'Failed to fetch solve results'),
    retryResults: () => void results.refetch(),
    dispatch: dispatch.isError ? undefined : dispatch.data,
    dispatchLoading: dispatch.isFetching && !dispatch.data,
    dispatchError: failureText(dispatch.error, 'Failed to fetch carrier dispatch data'),
    retryDispatch: () => void dispatch.refetch(),
    currency: config.data?.currency ?? 'USD',
    solverName: config.data?.solverName ?? null,
  };
}
