// Validation rules and attribute values per scenario. The four typed
// setters (set_float_attribute...) send "main-log" before they write; they
// and the timeseries calls are used as generated.
import type { AttributeValue, ComponentType, ValidationRule } from './records';
import type { Refined } from './refine';

export interface AttributeCommands {
  list_validation_rules: Refined<
    'list_validation_rules',
    { args: { dbPath: string; componentType: ComponentType }; result: ValidationRule[] }
  >;
  get_all_validation_rules: Refined<'get_all_validation_rules', { result: Record<string, ValidationRule[]> }>;
  get_validation_rule: Refined<'get_validation_rule', { result: ValidationRule }>;
  /** Described natively as JSON of its own form. */
  get_attribute: Refined<'get_attribute', { result: AttributeValue }>;
}
