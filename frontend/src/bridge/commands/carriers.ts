// Carriers, their validity, colours and dispatch data.
import type {
  Carrier,
  CarrierDispatchData,
  CarrierSchemaColumn,
  CarrierUsage,
  ComponentCarrierColor,
  Id,
} from './records';

export interface CreateCarrierRequest {
  db_path: string;
  network_id: Id;
  name: string;
  nice_name: string | null;
  color: string | null;
  co2_emissions: number | null;
  max_growth: number | null;
  max_relative_growth: number | null;
}

export interface UpdateCarrierRequest {
  db_path: string;
  carrier_id: Id;
  name?: string | null;
  nice_name?: string | null;
  color?: string | null;
  co2_emissions?: number | null;
  max_growth?: number | null;
  max_relative_growth?: number | null;
}

export interface CarrierCommands {
  list_carriers: { args: { dbPath: string; networkId: Id }; result: Carrier[] };
  create_carrier: { args: { request: CreateCarrierRequest }; result: Id };
  update_carrier: { args: { request: UpdateCarrierRequest }; result: null };
  delete_carrier: { args: { request: { db_path: string; network_id: Id; carrier_id: Id } }; result: null };
  check_carrier_usage: { args: { dbPath: string; networkId: Id; carrierId: Id }; result: CarrierUsage };
  get_carrier_schema: { args: void; result: CarrierSchemaColumn[] };
  get_valid_bus_carriers: { args: { dbPath: string; networkId: Id }; result: Carrier[] };
  get_valid_line_carriers: { args: { dbPath: string; networkId: Id }; result: Carrier[] };
  get_components_with_carrier_colors: {
    args: { request: { db_path: string; network_id: Id; attributes: string[] } };
    result: ComponentCarrierColor[];
  };
  get_carrier_dispatch_data_all_periods: {
    args: { dbPath: string; networkId: Id; scenarioId: Id | null };
    result: CarrierDispatchData;
  };
}
