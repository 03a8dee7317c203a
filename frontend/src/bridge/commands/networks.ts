// Networks, their time axis, configuration and notes.
import type {
  Id,
  NetworkConfig,
  NetworkConfigValues,
  NetworkInfo,
  NetworkNote,
  NetworkParamType,
  TimePeriod,
  TimeseriesPoint,
  TimeseriesValidationResult,
} from './records';

export interface NetworkCommands {
  /** Creates the file with its first network; answers the created path (".db" appended when missing). */
  create_network_database: { args: { filePath: string; networkConfig: NetworkConfig }; result: string };
  /** Newest first. */
  list_networks: { args: { request: { db_path: string } }; result: NetworkInfo[] };
  get_network_info: { args: { request: { db_path: string; network_id: Id } }; result: NetworkInfo };
  update_network_name: { args: { dbPath: string; networkId: Id; newName: string }; result: null };
  get_network_time_periods: { args: { request: { db_path: string; network_id: Id } }; result: TimePeriod[] };
  validate_timeseries_alignment: {
    args: { request: { db_path: string; network_id: Id; timeseries: TimeseriesPoint[] } };
    result: TimeseriesValidationResult;
  };
  get_network_config: {
    args: { request: { db_path: string; network_id: Id; scenario_id: Id | null } };
    result: NetworkConfigValues;
  };
  set_network_config: {
    args: {
      request: {
        db_path: string;
        network_id: Id;
        scenario_id: Id | null;
        param_name: string;
        param_value: string;
        param_type: NetworkParamType;
        param_description: string | null;
      };
    };
    result: null;
  };
  get_network_notes: { args: { dbPath: string; networkId: Id }; result: NetworkNote[] };
  save_network_note: {
    args: { dbPath: string; networkId: Id; title: string; content: string; noteType: string };
    result: null;
  };
}
