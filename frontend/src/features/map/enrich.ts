// The data the symbology pass writes onto the map features: carrier colour
// and name, one number per styled attribute (a static value, or the mean of a
// stored timeseries), the mean flow for arrows, and the usage of each line and
// link (root mean square of its flow p0 over the periods, divided by its
// rating). Timeseries never reach the page point by point: their figures come
// from one statistics call per component type and attribute.
import type { AttributeValue, ComponentCarrierColor, StaticValue, TimeseriesStatistics } from '@/bridge';

/** A line's rating is its apparent power s_nom; a link's (and any other's) p_nom. */
export function ratingAttribute(componentType: string): 's_nom' | 'p_nom' {
  return componentType.toUpperCase() === 'LINE' ? 's_nom' : 'p_nom';
}

export function staticInner(value: StaticValue): number | boolean | string | null {
  if ('Float' in value) return value.Float;
  if ('Integer' in value) return value.Integer;
  if ('Boolean' in value) return value.Boolean;
  if ('String' in value) return value.String;
  return null;
}

/** What the pass read, by component id. */
export interface SymbologyData {
  attributes: Map<number, Record<string, AttributeValue>>;
  /** Statistics by attribute name, then component id. */
  statistics: Map<string, Map<number, TimeseriesStatistics>>;
  carriers: Map<number, ComponentCarrierColor> | null;
  needed: Set<string>;
  averageFlow: boolean;
  usage: boolean;
}

const mean = (values: Array<number | null>) => {
  const finite = values.filter((v): v is number => typeof v === 'number' && Number.isFinite(v));
  return finite.length ? finite.reduce((a, b) => a + b, 0) / finite.length : undefined;
};
const rms = (values: Array<number | null>) => {
  const finite = values.filter((v): v is number => typeof v === 'number' && Number.isFinite(v));
  return finite.length ? Math.sqrt(finite.reduce((a, b) => a + b * b, 0) / finite.length) : undefined;
};

/** One attribute's number (or value) for a component; undefined when it has none. */
function attributeFigure(data: SymbologyData, id: number, name: string): { value?: unknown; rms?: number } {
  const value = data.attributes.get(id)?.[name];
  if (value === undefined) return {};
  if ('Static' in value) return { value: staticInner(value.Static) };
  if ('Timeseries' in value) {
    const values = value.Timeseries.map((p) => p.value);
    return { value: mean(values), rms: rms(values) };
  }
  if ('TimeseriesLazy' in value) {
    const s = data.statistics.get(name)?.get(id);
    if (!s) return {};
    return { value: s.mean ?? undefined, rms: s.rms ?? undefined };
  }
  return { value };
}

/** Usage: RMS of p0 over the periods ÷ rating; |p0| ÷ rating for a static p0; 0 without p0 or a positive rating. */
export function usageOf(data: SymbologyData, id: number, componentType: string): number {
  const rating = attributeFigure(data, id, ratingAttribute(componentType)).value;
  if (typeof rating !== 'number' || !(rating > 0)) return 0;
  const value = data.attributes.get(id)?.p0;
  if (value === undefined) return 0;
  const flow = attributeFigure(data, id, 'p0');
  if ('Static' in value) return typeof flow.value === 'number' ? Math.abs(flow.value) / rating : 0;
  return flow.rms !== undefined ? flow.rms / rating : 0;
}

/** The properties the pass adds to one feature. */
export function enrichmentOf(data: SymbologyData, id: number, componentType: string): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  const carrier = data.carriers?.get(id);
  if (carrier) {
    out.carrier_color = carrier.carrier_color;
    out.carrier_name = carrier.carrier_name;
  }
  for (const name of data.needed) {
    const figure = attributeFigure(data, id, name);
    if (figure.value !== undefined && figure.value !== null) out[name] = figure.value;
  }
  const edge = componentType === 'LINE' || componentType === 'LINK';
  if (edge && data.averageFlow) {
    const flow = attributeFigure(data, id, 'p0').value;
    if (typeof flow === 'number') out.average_p0 = flow;
  }
  if (edge) out.usage = usageOf(data, id, componentType);
  return out;
}
