// The records that cross between the page and the native side. Each is the
// generated record (generated.ts, from the native side's own description),
// used as it is or refined where the page relies on a tighter type: a
// string union for a string the native side fills from a fixed set, a
// variant for a value the native side writes by hand ("opaque" in the
// description). Only those opaque forms are written here in full.
import type * as G from './generated';
import type { Refine } from './refine';

/** A 64-bit integer identifier (network, component, carrier, scenario...). */
export type Id = number;

/** The stored type of a component ("STORAGE_UNIT"), from the native kinds table. */
export type ComponentType = G.ComponentType;

/** The data type of an attribute, as its validation rule names it. */
export type AttributeDataType = G.AttributeDataType;

/** A job's state in the backend's queue. */
export type JobStatus = G.JobStatus;

// --- values the native side writes in a form of their own -------------------

/** One typed value; a float that is not finite travels as null. */
export type StaticValue = { Float: number | null } | { Integer: number } | { Boolean: boolean } | { String: string };

export interface TimeseriesLazy {
  length: number;
  data_type: string;
  unit: string | null;
}

export type AttributeValue =
  | { Static: StaticValue }
  | { Timeseries: TimeseriesPoint[] }
  | { TimeseriesLazy: TimeseriesLazy };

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

/** The columns of the carrier table, with camelCase keys. */
export interface CarrierSchemaColumn {
  accessorKey: string;
  header: string;
  dataType: AttributeDataType;
  isRequired: boolean;
  isInput: boolean;
  description: string;
  unit?: string;
}

/** The payload of "backend-terminated". */
export interface BackendExit {
  code: number | null;
  signal: number | null;
}

// --- the generated records, as the page reads them --------------------------

export type TimeseriesPoint = G.TimeseriesPoint;
export type NetworkInfo = G.NetworkInfo;
/** The settings of a new network database file (the one camelCase record). */
export type NetworkConfig = G.NetworkConfig;
export type TimePeriod = G.TimePeriod;
export type TimeseriesValidationResult = G.TimeseriesValidationResult;
export type NetworkNote = G.NetworkNote;
export type Carrier = G.Carrier;
export type DispatchCarrier = G.DispatchCarrier;
export type Scenario = G.Scenario;
export type ScenarioAttributeInfo = G.ScenarioAttributeInfo;
/** How many scenarios hold a value of one attribute of one component. */
export type AttributeScenarioCount = G.AttributeScenarioCount;
export type SolveResult = G.SolveResult;
export type SolveResultByYear = G.SolveResultByYear;
export type GeoJsonEntry = G.GeoJsonEntry;
export type JobSubmitResponse = G.JobSubmitResponse;

export type Component = Refine<G.Component, { component_type: ComponentType }>;

export type ComponentWithAttributes = Refine<
  G.ComponentWithAttributes,
  { component: Component; attributes: Record<string, AttributeValue> }
>;

export type ValidationRule = Refine<
  G.ValidationRule,
  {
    component_type: ComponentType;
    data_type: AttributeDataType;
    allowed_storage_types: 'static' | 'timeseries' | 'static_or_timeseries';
    default_value: StaticValue | null;
  }
>;

export type CarrierUsage = Refine<G.CarrierUsage, { usage_by_type: { [T in ComponentType]?: number } }>;

export type ComponentCarrierColor = Refine<G.ComponentCarrierColor, { component_type: ComponentType }>;

export type DispatchPoint = Refine<G.DispatchPoint, { carrier_values: Record<string, number | null> }>;

export type CarrierDispatchData = Refine<G.CarrierDispatchData, { dispatch_points: DispatchPoint[] }>;

export type DirectoryEntry = Refine<G.DirectoryEntry, { type: 'directory' | 'file' }>;

/** Figures of one component's timeseries over its finite values (null without any). */
export type TimeseriesStatistics = Refine<G.TimeseriesStatistics, { component_type: ComponentType }>;
