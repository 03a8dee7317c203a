// ComponentService: stateless operations over the component
// commands — a network's map data, its component counts, and creating a
// component with extra attributes. Every attribute write picks its setter
// from the attribute's validation rule, never from the shape of the
// JavaScript value: 100 for a float attribute is written as a float.
import {
  COMPONENT_KINDS,
  command,
  errorMessage,
  type Component,
  type ComponentType,
  type CreateComponentRequest,
  type EdgeType,
  type NodeType,
  type PhysicalKey,
  type PhysicalType,
  type NetworkInfo,
  type ValidationRule,
} from '@/bridge';
import type { MapEdge, MapNode, NetworkMapData } from './types';

// The network's own kinds (the kinds table's physical ones): on the map,
// points for those with one bus or none, lines for those with two.
const PHYSICAL = COMPONENT_KINDS.filter((k) => k.physical);
const MAP_TYPES = PHYSICAL.map((k) => k.type as PhysicalType);
const NODE_TYPES = PHYSICAL.filter((k) => k.buses !== 'two').map((k) => k.type as NodeType);
const EDGE_TYPES = PHYSICAL.filter((k) => k.buses === 'two').map((k) => k.type as EdgeType);
const COUNT_TYPES = PHYSICAL.map((k) => k.key as PhysicalKey);
export type CountedType = PhysicalKey;

/** Latitude and longitude both given as finite numbers; 0 is a coordinate like any other. */
export function hasCoordinates(c: Pick<Component, 'latitude' | 'longitude'>): c is { latitude: number; longitude: number } {
  return (
    typeof c.latitude === 'number' &&
    Number.isFinite(c.latitude) &&
    typeof c.longitude === 'number' &&
    Number.isFinite(c.longitude)
  );
}

const idText = (id: number | null) => (id === null ? '' : String(id));

/** Builds the map data from the physical kinds' component lists (pure; exported for tests). */
export function buildMapData(
  networkId: number,
  networkName: string,
  lists: Partial<Record<PhysicalType, Component[]>>,
): NetworkMapData {
  const nodes: MapNode[] = [];
  for (const type of NODE_TYPES) {
    for (const c of lists[type] ?? []) {
      if (!hasCoordinates(c)) continue;
      nodes.push({
        id: c.id,
        name: c.name,
        component_type: type,
        latitude: c.latitude,
        longitude: c.longitude,
        properties: { id: String(c.id), bus_id: idText(c.bus_id), bus0_id: idText(c.bus0_id), bus1_id: idText(c.bus1_id) },
      });
    }
  }
  const buses = new Map((lists.BUS ?? []).map((b) => [b.id, b]));
  const edges: MapEdge[] = [];
  for (const type of EDGE_TYPES) {
    for (const c of lists[type] ?? []) {
      try {
        if (c.bus0_id === null || c.bus1_id === null) continue;
        const from = buses.get(c.bus0_id);
        const to = buses.get(c.bus1_id);
        if (!from || !to || !hasCoordinates(from) || !hasCoordinates(to)) continue;
        edges.push({
          id: c.id,
          name: c.name,
          component_type: type,
          from_node_id: from.id,
          to_node_id: to.id,
          from_latitude: from.latitude,
          from_longitude: from.longitude,
          to_latitude: to.latitude,
          to_longitude: to.longitude,
          properties: {},
        });
      } catch (error) {
        console.warn(`⚠️ [ComponentService] Skipping edge ${c.name}:`, error);
      }
    }
  }
  return { network_id: networkId, network_name: networkName, nodes, edges };
}

/** The counted (physical) kinds from get_component_counts' answer (by upper-case type; an absent type counts 0). */
export function countsByType(counts: Record<string, number>): Record<CountedType, number> {
  return Object.fromEntries(COUNT_TYPES.map((t) => [t, counts[t.toUpperCase()] ?? 0])) as Record<CountedType, number>;
}

/** Reads one type's components of a network (the list_components command, or a cached read of it). */
export type ComponentLister = (dbPath: string, networkId: number, type: ComponentType) => Promise<Component[]>;

export const listComponents: ComponentLister = (dbPath, networkId, type) =>
  command('list_components', { request: { db_path: dbPath, network_id: networkId, component_type: type } });

async function listOrEmpty(list: ComponentLister, dbPath: string, networkId: number, type: ComponentType): Promise<Component[]> {
  try {
    return await list(dbPath, networkId, type);
  } catch (error) {
    console.warn(`⚠️ [ComponentService] Failed to list ${type} components:`, error);
    return [];
  }
}

export type SetterCommand = 'set_float_attribute' | 'set_integer_attribute' | 'set_boolean_attribute' | 'set_string_attribute';

export type SetterChoice =
  | { ok: true; command: SetterCommand; value: number | boolean | string }
  | { ok: false; error: string };

/**
 * The setter for a value of an attribute, chosen from the attribute's rule:
 * its data type decides; the value is converted to that type when it can be
 * without loss (100 → float 100; "2.5" → float 2.5; 3.0 → integer 3;
 * "true" → boolean) and refused otherwise.
 */
export function chooseSetter(rule: ValidationRule | undefined, value: unknown, attributeName: string): SetterChoice {
  if (!rule) return { ok: false, error: `No validation rule for attribute '${attributeName}'` };
  if (!rule.allows_static) return { ok: false, error: `Attribute '${attributeName}' does not allow static values` };
  const text = typeof value === 'string' ? value.trim() : null;
  switch (rule.data_type) {
    case 'float': {
      const n = typeof value === 'number' ? value : text !== null && text !== '' ? Number(text) : Number.NaN;
      if (Number.isFinite(n)) return { ok: true, command: 'set_float_attribute', value: n };
      return { ok: false, error: `'${String(value)}' is not a number (attribute '${attributeName}' is a float)` };
    }
    case 'int': {
      const n = typeof value === 'number' ? value : text !== null && text !== '' ? Number(text) : Number.NaN;
      if (Number.isSafeInteger(n)) return { ok: true, command: 'set_integer_attribute', value: n };
      return { ok: false, error: `'${String(value)}' is not a whole number (attribute '${attributeName}' is an integer)` };
    }
    case 'boolean': {
      if (typeof value === 'boolean') return { ok: true, command: 'set_boolean_attribute', value };
      const lower = text?.toLowerCase();
      if (lower === 'true' || lower === 'false') return { ok: true, command: 'set_boolean_attribute', value: lower === 'true' };
      return { ok: false, error: `'${String(value)}' is not true or false (attribute '${attributeName}' is a boolean)` };
    }
    case 'string':
      return { ok: true, command: 'set_string_attribute', value: String(value) };
  }
}

/** Writes one static attribute value through the setter its rule calls for; rejects with the reason. */
export async function writeAttribute(
  dbPath: string,
  componentId: number,
  rule: ValidationRule | undefined,
  attributeName: string,
  value: unknown,
  scenarioId: number | null = null,
): Promise<void> {
  const choice = chooseSetter(rule, value, attributeName);
  if (!choice.ok) throw choice.error;
  const args = { dbPath, componentId, attributeName, scenarioId };
  switch (choice.command) {
    case 'set_float_attribute':
    case 'set_integer_attribute':
      await command(choice.command, { ...args, value: choice.value as number });
      return;
    case 'set_boolean_attribute':
      await command(choice.command, { ...args, value: choice.value as boolean });
      return;
    case 'set_string_attribute':
      await command(choice.command, { ...args, value: choice.value as string });
  }
}

/** The fields of createComponent's data that go into the request itself. */
const REQUEST_FIELDS: readonly (keyof CreateComponentRequest)[] = ['name', 'description', 'latitude', 'longitude', 'carrier_id', 'bus_id', 'bus0_id', 'bus1_id'];

export type ComponentData = { name: string } & Record<string, unknown>;

/** A coordinate: a finite number (0 included), else null. */
function coordinate(value: unknown): number | null {
  if (value === null || value === undefined || value === '') return null;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : null;
}

/** An identifier or text: null when absent, empty or 0. */
function optional<T>(value: unknown): T | null {
  return value === undefined || value === null || value === '' || value === 0 ? null : (value as T);
}

export const ComponentService = {
  async loadNetworkMapData(
    dbPath: string,
    networkId: number,
    networkName: string,
    list: ComponentLister = listComponents,
  ): Promise<NetworkMapData> {
    try {
      const lists = await Promise.all(MAP_TYPES.map((type) => listOrEmpty(list, dbPath, networkId, type)));
      return buildMapData(networkId, networkName, Object.fromEntries(MAP_TYPES.map((t, i) => [t, lists[i]])));
    } catch (error) {
      console.error('❌ [ComponentService] Failed to load network data:', error);
      throw `Failed to load network data: ${errorMessage(error)}`;
    }
  },

  /** The seven counts from one get_component_counts; a failure is logged and counts each type 0. */
  async loadComponentCounts(dbPath: string, networkId: number): Promise<Record<CountedType, number>> {
    try {
      return countsByType(await command('get_component_counts', { dbPath, networkId }));
    } catch (error) {
      console.warn(`Failed to load the component counts of network ${networkId}:`, error);
      return countsByType({});
    }
  },


  /**
   * Creates a component, then stores every other field of componentData in
   * the master scenario through the setter that the field's validation rule
   * calls for. A field that cannot be stored is logged and skipped.
   */
  async createComponent(
    dbPath: string,
    networkId: number,
    componentType: string,
    componentData: ComponentData,
  ): Promise<number> {
    const type = componentType.toUpperCase() as ComponentType;
    let componentId: number;
    try {
      componentId = await command('create_component', {
        request: {
          db_path: dbPath,
          network_id: networkId,
          component_type: type,
          name: componentData.name,
          description: optional<string>(componentData.description),
          latitude: coordinate(componentData.latitude),
          longitude: coordinate(componentData.longitude),
          carrier_id: optional<number>(componentData.carrier_id),
          bus_id: optional<number>(componentData.bus_id),
          bus0_id: optional<number>(componentData.bus0_id),
          bus1_id: optional<number>(componentData.bus1_id),
        },
      });
    } catch (error) {
      console.error('❌ [ComponentService] Failed to create component:', error);
      throw error;
    }
    const extra = Object.entries(componentData).filter(([name]) => !(REQUEST_FIELDS as readonly string[]).includes(name));
    if (extra.length > 0) {
      let rules: ValidationRule[] = [];
      try {
        rules = await command('list_validation_rules', { dbPath, componentType: type });
      } catch (error) {
        console.warn(`⚠️ [ComponentService] Failed to read the validation rules of ${type}:`, error);
      }
      const byName = new Map(rules.map((r) => [r.attribute_name, r]));
      for (const [name, value] of extra) {
        try {
          await writeAttribute(dbPath, componentId, byName.get(name), name, value);
        } catch (error) {
          console.warn(`⚠️ Failed to set attribute ${name}:`, error);
        }
      }
    }
    return componentId;
  },

  async loadNetworkInfo(dbPath: string, networkId: number): Promise<NetworkInfo | null> {
    try {
      const networks = await command('list_networks', { request: { db_path: dbPath } });
      return networks.find((n) => n.id === networkId) ?? null;
    } catch (error) {
      console.warn('⚠️ [ComponentService] Failed to load network info:', error);
      return null;
    }
  },

  async loadNetworks(dbPath: string): Promise<NetworkInfo[]> {
    try {
      return await command('list_networks', { request: { db_path: dbPath } });
    } catch (error) {
      console.warn('⚠️ [ComponentService] Failed to list networks:', error);
      return [];
    }
  },
};
