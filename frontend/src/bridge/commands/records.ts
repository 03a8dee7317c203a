// The records that cross between the page and the native side, as the
// native side writes and reads them (snake_case keys; null for an absent
// value; variants externally tagged). Each is declared here once; the
// command modules beside this file use them for their arguments and results.

/** A 64-bit integer identifier (network, component, carrier, scenario...). */
export type Id = number;

export type ComponentType =
  | 'BUS'
  | 'GENERATOR'
  | 'LOAD'
  | 'LINE'
  | 'LINK'
  | 'STORAGE_UNIT'
  | 'STORE'
  | 'UNMET_LOAD'
  | 'CONSTRAINT';

/** The data type of an attribute, as its validation rule names it. */
export type AttributeDataType = 'float' | 'int' | 'boolean' | 'string';

export type StaticValue = { Float: number | null } | { Integer: number } | { Boolean: boolean } | { String: string };

export interface TimeseriesPoint {
  timestamp: number;
  value: number | null;
  period_index: number;
}

export interface TimeseriesLazy {
  length: number;
  data_type: string;
  unit: string | null;
}

export type AttributeValue =
  | { Static: StaticValue }
  | { Timeseries: TimeseriesPoint[] }
  | { TimeseriesLazy: TimeseriesLazy };

export interface NetworkInfo {
  id: Id;
  name: string;
  description: string | null;
  created_at: string;
  updated_at: string;
  /** ISO 8601 duration: "PT1H", "PT30M", "P1D". */
  time_resolution: string | null;
  /** "%Y-%m-%d %H:%M:%S" */
  start_time: string | null;
  end_time: string | null;
  unmet_load_active: boolean | null;
}

/** The settings of a new network database file (the one camelCase record). */
export interface NetworkConfig {
  name: string;
  description: string;
  timeResolutionMinutes: number;
  startDateTime: string;
  endDateTime: string;
  initializeWithDefaultCarriers: boolean;
}

export interface TimePeriod {
  timestamp: number;
  period_index: number;
  formatted_time: string;
}

export interface TimeseriesValidationResult {
  is_valid: boolean;
  missing_periods: number[];
  extra_periods: number[];
  total_network_periods: number;
  provided_periods: number;
}

/** Four fixed keys, then every other stored parameter as a JSON text. */
export interface NetworkConfigValues {
  unmet_load_active: boolean;
  discount_rate: number;
  solver_name: string;
  investment_periods: number[] | null;
  /** Every other setting: the compact JSON text of its stored value ('"EUR"'). */
  [otherParameter: string]: unknown;
}

export type NetworkParamType = 'boolean' | 'real' | 'integer' | 'string' | 'json';

export interface NetworkNote {
  id: Id;
  title: string;
  content: string;
  note_type: string;
  priority: number;
  created_at: string;
  updated_at: string;
}

export interface Component {
  id: Id;
  network_id: Id;
  component_type: ComponentType;
  name: string;
  longitude: number | null;
  latitude: number | null;
  carrier_id: Id | null;
  bus_id: Id | null;
  bus0_id: Id | null;
  bus1_id: Id | null;
}

export interface ComponentWithAttributes {
  component: Component;
  attributes: Record<string, AttributeValue>;
}

export interface ValidationRule {
  component_type: ComponentType;
  attribute_name: string;
  display_name: string | null;
  data_type: AttributeDataType;
  unit: string | null;
  default_value_string: string | null;
  allowed_storage_types: 'static' | 'timeseries' | 'static_or_timeseries';
  allows_static: boolean;
  allows_timeseries: boolean;
  is_required: boolean;
  is_input: boolean;
  description: string | null;
  default_value: StaticValue | null;
  group_name: string | null;
}

export interface Carrier {
  id: Id;
  network_id: Id;
  name: string;
  nice_name: string | null;
  color: string | null;
  co2_emissions: number | null;
  max_growth: number | null;
  max_relative_growth: number | null;
}

export interface CarrierUsage {
  carrier_id: Id;
  carrier_name: string;
  can_delete: boolean;
  total_components: number;
  usage_by_type: Partial<Record<ComponentType, number>>;
  message: string;
}

export interface CarrierSchemaColumn {
  accessorKey: string;
  header: string;
  dataType: AttributeDataType;
  isRequired: boolean;
  isInput: boolean;
  description: string;
  unit?: string;
}

export interface ComponentCarrierColor {
  id: Id;
  name: string;
  component_type: ComponentType;
  carrier_id: Id | null;
  carrier_color: string | null;
  carrier_name: string | null;
}

export interface DispatchCarrier {
  name: string;
  nice_name: string | null;
  color: string | null;
}

export interface DispatchPoint {
  period_index: number;
  timestamp: number;
  formatted_time: string;
  carrier_values: Record<string, number>;
}

export interface CarrierDispatchData {
  carriers: DispatchCarrier[];
  dispatch_points: DispatchPoint[];
  /** From period index (as text) to the period's load. */
  load_demand: Record<string, number>;
}

export interface Scenario {
  id: Id;
  network_id: Id;
  name: string;
  description: string | null;
  is_master: boolean;
  created_at: string;
}

export interface ScenarioAttributeInfo {
  scenario_id: Id;
  scenario_name: string;
  is_master: boolean;
  has_value: boolean;
}

/** How many scenarios hold a value of one attribute of one component. */
export interface AttributeScenarioCount {
  component_id: Id;
  attribute_name: string;
  scenario_count: number;
}

export interface SolveResult {
  network_id: Id;
  scenario_id: Id;
  solver_name: string;
  solve_type: string;
  status: string;
  solve_time_seconds: number;
  objective_value: number | null;
  results_json: string;
  metadata_json: string;
  created_at: string;
}

export interface SolveResultByYear {
  network_id: Id;
  scenario_id: Id;
  year: number;
  results_json: string;
  metadata_json: string;
  created_at: string;
}

export interface GeoJsonEntry {
  id: Id;
  name: string;
  description: string | null;
  created_at: string;
  updated_at: string;
}

export interface DirectoryEntry {
  name: string;
  type: 'directory' | 'file';
  size: number | null;
}

/** The analysis backend's answer to a queued job, passed on unchanged. */
export interface JobSubmitResponse {
  job_id: string;
  message: string;
  [other: string]: unknown;
}

export interface CancelJobResponse {
  message: string;
}

export interface BackendExit {
  code: number | null;
  signal: number | null;
}

/** Figures of one component's timeseries over its finite values (null without any). */
export interface TimeseriesStatistics {
  component_id: Id;
  component_type: ComponentType;
  count: number;
  mean: number | null;
  rms: number | null;
}
