// Carriers, their validity, colours and dispatch data.
import type * as G from './generated';
import type { CarrierDispatchData, CarrierSchemaColumn, CarrierUsage, ComponentCarrierColor } from './records';
import type { Refined } from './refine';

export type CreateCarrierRequest = G.CreateCarrierRequest;
/** A null (or absent) field is left unchanged. */
export type UpdateCarrierRequest = G.UpdateCarrierRequest;

export interface CarrierCommands {
  check_carrier_usage: Refined<'check_carrier_usage', { result: CarrierUsage }>;
  /** Described natively as JSON of its own form. */
  get_carrier_schema: Refined<'get_carrier_schema', { result: CarrierSchemaColumn[] }>;
  get_components_with_carrier_colors: Refined<'get_components_with_carrier_colors', { result: ComponentCarrierColor[] }>;
  get_carrier_dispatch_data_all_periods: Refined<'get_carrier_dispatch_data_all_periods', { result: CarrierDispatchData }>;
}
