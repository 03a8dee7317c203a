// What the map's end-to-end tests share: Chromium's flags for WebGL in
// software, the network they draw, edit and solve, and the colour a usage
// ramp gives a value (to hold the drawing against the legend).
import { createComponent, createModel, invoke } from './support.mjs';

export const WEBGL_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  '--ignore-gpu-blocklist',
];

/**
 * The end-to-end model (North, South and Null Island, Hydro North, City
 * South, the line North-South) made solvable and given a DC link: Wind South
 * (100 MW at no cost) and the city on South, Hydro North (300 MW at 10 per
 * MWh) on North, a fourth bus East with a steady 20 MW demand fed by the link
 * North → East. The city asks 199 and 180 MW in turn, so the cheapest
 * dispatch sends 99 and 80 MW down the line (rated 100 MVA) and 20 MW through
 * the link (rated 100 MW).
 */
export function createMapModel(env, folder) {
  const model = createModel(env, folder);
  const { dbPath } = model;
  const networkId = model.network.id;
  const call = (name, args) => invoke(env, name, args);
  const list = (type) => call('list_components', { request: { db_path: dbPath, network_id: networkId, component_type: type } });
  const made = list(null);
  const byName = (type, name) => made.find((c) => c.component_type === type && c.name === name);
  const carriers = call('list_carriers', { dbPath, networkId });
  const carrier = (name) => carriers.find((c) => c.name === name)?.id ?? null;
  const create = (type, name, extra) => createComponent(env, dbPath, networkId, type, name, extra);
  const setFloat = (componentId, attributeName, value) => call('set_float_attribute', { dbPath, componentId, attributeName, value, scenarioId: null });

  const north = byName('BUS', 'North').id;
  const south = byName('BUS', 'South').id;
  const east = create('BUS', 'East', { latitude: 57.7, longitude: 22.0 });
  const wind = create('GENERATOR', 'Wind South', { latitude: 55.4, longitude: 12.6, bus_id: south, carrier_id: carrier('wind-onshore') });
  const eastDemand = create('LOAD', 'East Demand', { latitude: 57.9, longitude: 22.3, bus_id: east });
  const link = create('LINK', 'East HVDC', { bus0_id: north, bus1_id: east, carrier_id: carrier('DC') });
  const line = byName('LINE', 'North-South').id;
  const hydro = byName('GENERATOR', 'Hydro North').id;
  const city = byName('LOAD', 'City South').id;

  call('update_component', { request: { db_path: dbPath, component_id: hydro, carrier_id: carrier('hydro') } });
  setFloat(hydro, 'p_nom', 300);
  setFloat(hydro, 'marginal_cost', 10);
  setFloat(wind, 'p_nom', 100);
  setFloat(wind, 'marginal_cost', 0);
  setFloat(eastDemand, 'p_set', 20);
  setFloat(line, 's_nom', 100);
  setFloat(line, 'x', 0.1);
  setFloat(link, 'p_nom', 100);
  const periods = call('get_network_time_periods', { request: { db_path: dbPath, network_id: networkId } });
  call('set_timeseries_attribute', {
    dbPath,
    componentId: city,
    attributeName: 'p_set',
    timeseries: periods.map((p) => ({ timestamp: p.timestamp, period_index: p.period_index, value: p.period_index % 2 ? 180 : 199 })),
    scenarioId: null,
  });
  /** The stored flow of a line or link (empty before a solve). */
  const flow = (componentId) => {
    try {
      return call('get_timeseries_attribute', { dbPath, componentId, attributeName: 'p0', scenarioId: null }).map((p) => p.value);
    } catch {
      return [];
    }
  };
  return { ...model, networkId, line, link, periods: periods.length, list, flow, call };
}

const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));

/** The colour (0–255 each) a ramp of evenly spread colours from `low` to `high` gives `value`. */
export function rampColourAt(colours, low, high, value) {
  const at = Math.min(Math.max((value - low) / (high - low), 0), 1) * (colours.length - 1);
  const i = Math.min(Math.floor(at), colours.length - 2);
  const [a, b] = [rgb(colours[i]), rgb(colours[i + 1])];
  return a.map((c, k) => c + (b[k] - c) * (at - i));
}

/** Root mean square over a rating: the usage the map colours a line or link by. */
export const usageOf = (flows, rating) => Math.sqrt(flows.reduce((s, v) => s + v * v, 0) / flows.length) / rating;
