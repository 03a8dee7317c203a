// Stored solve results.
import type { ComponentType, TimeseriesStatistics } from './records';
import type { Refined } from './refine';

export interface ResultCommands {
  /**
   * Count, mean and root mean square of one timeseries attribute over all
   * periods, for every component of the type whose value is a stored series
   * (others left out), read in the scenario (null: the master).
   */
  get_timeseries_statistics: Refined<
    'get_timeseries_statistics',
    {
      args: { dbPath: string; networkId: number; componentType: ComponentType; attributeName: string; scenarioId?: number | null };
      result: TimeseriesStatistics[];
    }
  >;
}
