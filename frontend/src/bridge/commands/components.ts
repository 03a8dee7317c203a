// Components: listing, reading with attributes, creating, changing, deleting.
// The arguments are the generated ones, the component type narrowed where
// the page names one; the answers carry the refined records.
import type * as G from './generated';
import type { Component, ComponentType, ComponentWithAttributes, ValidationRule } from './records';
import type { Refine, Refined } from './refine';

/** A null (or absent) field is left unchanged. */
export type UpdateComponentRequest = G.UpdateComponentRequest;

export type ListComponentsRequest = Refine<G.ListComponentsRequest, { component_type?: ComponentType | null }>;

export interface ComponentCommands {
  list_components: Refined<'list_components', { args: { request: ListComponentsRequest }; result: Component[] }>;
  list_components_with_attributes: Refined<
    'list_components_with_attributes',
    { args: { request: ListComponentsRequest }; result: ComponentWithAttributes[] }
  >;
  get_component: Refined<'get_component', { result: Component }>;
  get_component_with_attributes_scenario_aware_single: Refined<
    'get_component_with_attributes_scenario_aware_single',
    { result: ComponentWithAttributes }
  >;
  get_components_with_attributes_scenario_aware: Refined<
    'get_components_with_attributes_scenario_aware',
    {
      args: Refine<G.GeneratedCommands['get_components_with_attributes_scenario_aware']['args'], { componentType?: ComponentType | null }>;
      result: ComponentWithAttributes[];
    }
  >;
  get_components_connected_to_bus: Refined<'get_components_connected_to_bus', { result: Component[] }>;
  get_available_input_attributes_for_symbology: Refined<'get_available_input_attributes_for_symbology', { result: ValidationRule[] }>;
}
