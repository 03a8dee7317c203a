// Validation rules and attribute values per scenario. The four
// typed setters send "main-log" before they write.
import type {
  AttributeScenarioCount,
  AttributeValue,
  ComponentType,
  Id,
  ScenarioAttributeInfo,
  TimeseriesPoint,
  ValidationRule,
} from './records';

interface SetterArgs<V> {
  dbPath: string;
  componentId: Id;
  attributeName: string;
  value: V;
  /** Null or absent: the master scenario. */
  scenarioId?: Id | null;
}

export interface AttributeCommands {
  list_validation_rules: { args: { dbPath: string; componentType: ComponentType }; result: ValidationRule[] };
  get_attribute: {
    args: { dbPath: string; componentId: Id; attributeName: string; scenarioId: Id | null };
    result: AttributeValue;
  };
  get_timeseries_attribute: {
    args: { dbPath: string; componentId: Id; attributeName: string; scenarioId: Id | null };
    result: TimeseriesPoint[];
  };
  get_scenario_count_for_attribute: { args: { dbPath: string; componentId: Id; attributeName: string }; result: number };
  /** The attributes of these components stored in more than one scenario (the others count 1 or 0). */
  get_multi_scenario_attributes: { args: { dbPath: string; componentIds: Id[] }; result: AttributeScenarioCount[] };
  get_scenarios_for_attribute: {
    args: { dbPath: string; componentId: Id; attributeName: string; networkId: Id };
    result: ScenarioAttributeInfo[];
  };
  set_float_attribute: { args: SetterArgs<number>; result: null };
  set_integer_attribute: { args: SetterArgs<number>; result: null };
  set_boolean_attribute: { args: SetterArgs<boolean>; result: null };
  set_string_attribute: { args: SetterArgs<string>; result: null };
  set_timeseries_attribute: {
    args: { dbPath: string; componentId: Id; attributeName: string; timeseries: TimeseriesPoint[]; scenarioId: Id | null };
    result: null;
  };
}
