// Components: listing, reading with attributes, creating, changing, deleting.
// create_component is the generated entry as it stands: its keys are named
// once, by the native record.
import type { Component, ComponentType, ComponentWithAttributes, Id, ValidationRule } from './records';

/** A null (or absent) field is left unchanged. */
export interface UpdateComponentRequest {
  db_path: string;
  component_id: Id;
  name?: string | null;
  description?: string | null;
  longitude?: number | null;
  latitude?: number | null;
  carrier_id?: Id | null;
  bus_id?: Id | null;
  bus0_id?: Id | null;
  bus1_id?: Id | null;
}

export interface ListComponentsRequest {
  db_path: string;
  network_id: Id;
  component_type: ComponentType | null;
  with_attributes?: string[] | null;
}

export interface ComponentCommands {
  list_components: { args: { request: ListComponentsRequest }; result: Component[] };
  list_components_with_attributes: { args: { request: ListComponentsRequest }; result: ComponentWithAttributes[] };
  get_component: { args: { dbPath: string; componentId: Id }; result: Component };
  get_component_with_attributes_scenario_aware_single: {
    args: { dbPath: string; componentId: Id; attributeNames: string[] | null; scenarioId: Id | null };
    result: ComponentWithAttributes;
  };
  get_components_with_attributes_scenario_aware: {
    args: { dbPath: string; networkId: Id; componentType: ComponentType | null; attributes: string[]; scenarioId: Id | null };
    result: ComponentWithAttributes[];
  };
  get_components_connected_to_bus: { args: { dbPath: string; busId: Id }; result: Component[] };
  get_available_input_attributes_for_symbology: {
    args: { dbPath: string; componentId: Id; scenarioId: Id | null };
    result: ValidationRule[];
  };
  update_component: { args: { request: UpdateComponentRequest }; result: null };
  delete_component: { args: { request: { db_path: string; component_id: Id } }; result: null };
  delete_bus_and_connected_components: { args: { dbPath: string; busId: Id }; result: null };
}
