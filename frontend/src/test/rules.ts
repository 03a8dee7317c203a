// Test support: validation rules as the native side answers them.
import type { ValidationRule } from '@/bridge';

export function rule(attribute_name: string, data_type: ValidationRule['data_type'], extra: Partial<ValidationRule> = {}): ValidationRule {
  return {
    component_type: 'GENERATOR',
    attribute_name,
    display_name: null,
    data_type,
    unit: null,
    default_value_string: null,
    allowed_storage_types: 'static',
    allows_static: true,
    allows_timeseries: false,
    is_required: false,
    is_input: true,
    description: null,
    default_value: null,
    group_name: null,
    ...extra,
  };
}
