// Scenarios around the master scenario.
import type { Id, Scenario } from './records';

export interface ScenarioCommands {
  /** Master scenario first, then by creation time. */
  list_scenarios: { args: { dbPath: string; networkId: Id }; result: Scenario[] };
  create_scenario: {
    args: { dbPath: string; networkId: Id; name: string; description: string | null; isMaster: boolean };
    result: Id;
  };
  update_scenario: { args: { dbPath: string; scenarioId: Id; name: string; description: string | null }; result: null };
  /** Refuses the master scenario with "Cannot delete master scenario". */
  delete_scenario: { args: { dbPath: string; scenarioId: Id }; result: null };
}
