// Stored solve results.
import type { ComponentType, Id, SolveResult, SolveResultByYear, TimeseriesStatistics } from './records';

export interface ResultCommands {
  get_solve_results: { args: { dbPath: string; networkId: Id; scenarioId: Id | null }; result: SolveResult | null };
  get_solve_results_by_year: {
    args: { dbPath: string; networkId: Id; scenarioId: Id | null };
    result: SolveResultByYear[];
  };
  /**
   * Count, mean and root mean square of one timeseries attribute over all
   * periods, for every component of the type whose value is a stored series
   * (others left out), read in the scenario (null: the master).
   */
  get_timeseries_statistics: {
    args: { dbPath: string; networkId: Id; componentType: ComponentType; attributeName: string; scenarioId: Id | null };
    result: TimeseriesStatistics[];
  };
}
