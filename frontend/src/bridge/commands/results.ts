// Stored solve results.
import type { Id, SolveResult, SolveResultByYear } from './records';

export interface ResultCommands {
  get_solve_results: { args: { dbPath: string; networkId: Id; scenarioId: Id | null }; result: SolveResult | null };
  get_solve_results_by_year: {
    args: { dbPath: string; networkId: Id; scenarioId: Id | null };
    result: SolveResultByYear[];
  };
}
