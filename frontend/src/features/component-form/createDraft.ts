// Creating a new component for the form: the component itself with its
// carrier and nearest buses, its final name, then either the copied
// attributes or every rule default, and the record read back. The component
// is a draft from the moment its id returns: when a later step fails it is
// removed again, so nothing half-created stays behind silently.
import { command, errorMessage, type Carrier, type Component, type ComponentType, type ValidationRule } from '@/bridge';
import { writeAttribute } from '@/features/network-manager';
import {
  ATTACHED_TYPES,
  BRANCH_TYPES,
  leadingFloat,
  leadingInt,
  normaliseRule,
  rulesByName,
  toComponentRecord,
  type ComponentRecord,
} from '@/features/attributes';

export interface Position {
  lat: number;
  lng: number;
}

/** "storage_unit" → "Storage unit". */
export function typeLabel(type: string): string {
  const t = type.toLowerCase().replace('_', ' ');
  return t ? t[0].toUpperCase() + t.slice(1) : t;
}

export async function loadCarriers(dbPath: string, networkId: number, type: string): Promise<Carrier[]> {
  const t = type.toLowerCase();
  if (t === 'bus') return command('get_valid_bus_carriers', { dbPath, networkId });
  if (t === 'line') return command('get_valid_line_carriers', { dbPath, networkId });
  return command('list_carriers', { dbPath, networkId });
}

export async function loadBuses(dbPath: string, networkId: number, type: string): Promise<Component[]> {
  const t = type.toLowerCase();
  if (!ATTACHED_TYPES.includes(t) && !BRANCH_TYPES.includes(t)) return [];
  return command('list_components', { request: { db_path: dbPath, network_id: networkId, component_type: 'BUS' } });
}

/** Buses nearest first (straight distance in degrees); buses without coordinates last, in list order. */
export function nearestBuses(buses: readonly Component[], position: Position): Component[] {
  const distance = (b: Component) =>
    typeof b.latitude === 'number' && typeof b.longitude === 'number'
      ? Math.hypot(position.lat - b.latitude, position.lng - b.longitude)
      : Number.POSITIVE_INFINITY;
  return buses
    .map((bus, i) => ({ bus, i, d: distance(bus) }))
    .sort((a, b) => a.d - b.d || a.i - b.i)
    .map((x) => x.bus);
}

const KEPT_OUT_OF_COPY = new Set([
  'id', 'name', 'component_type', 'latitude', 'longitude', 'carrier_id', 'bus_id', 'bus0_id', 'bus1_id', 'network_id', 'created_at', 'updated_at',
]);

/** An id, or null when absent or 0. */
const idOrNull = (v: unknown): number | null => (typeof v === 'number' && v !== 0 ? v : null);
/** A coordinate, or null when absent; 0 is a coordinate like any other. */
const coordOrNull = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

export interface CreateDraftInput {
  dbPath: string;
  networkId: number;
  /** Lower case: "generator", "storage_unit". */
  componentType: string;
  position?: Position | null;
  copyFromData?: Record<string, unknown> | null;
  carriers: readonly Carrier[];
  buses: readonly Component[];
}

/** A failed creation; `leftOver` is the id of a component that could not be removed again. */
export class DraftError extends Error {
  constructor(
    message: string,
    readonly leftOver: number | null,
  ) {
    super(message);
  }
}

export interface Draft {
  record: ComponentRecord;
  rules: ValidationRule[];
}

const randomSuffix = () => Array.from({ length: 9 }, () => '0123456789abcdefghijklmnopqrstuvwxyz'[Math.floor(Math.random() * 36)]).join('');

async function storeCopiedAttributes(dbPath: string, id: number, copy: Record<string, unknown>, rules: ValidationRule[]) {
  const byName = rulesByName(rules);
  for (const [name, value] of Object.entries(copy)) {
    if (KEPT_OUT_OF_COPY.has(name) || value === null || value === undefined) continue;
    try {
      if (typeof value === 'object' && 'TimeseriesLazy' in value) continue;
      if (typeof value === 'object' && 'Timeseries' in value) {
        const points = (value as { Timeseries: unknown }).Timeseries;
        if (!Array.isArray(points)) {
          console.warn(`⚠️ Skipping timeseries attribute ${name}: invalid data format`);
          continue;
        }
        await command('set_timeseries_attribute', { dbPath, componentId: id, attributeName: name, timeseries: points, scenarioId: null });
        continue;
      }
      await writeAttribute(dbPath, id, byName.get(name), name, value, null);
    } catch (error) {
      console.warn(`⚠️ Failed to copy attribute ${name}`, error);
    }
  }
}

/** The rule's default as the value its setter takes, or undefined when it stores nothing. */
export function ruleDefault(rule: ValidationRule): unknown {
  const text = rule.default_value_string;
  if (!text || text.trim() === '') return undefined;
  const trimmed = text.trim();
  if (trimmed === 'inf' || trimmed === '-inf') return undefined;
  switch (rule.data_type) {
    case 'boolean':
      return trimmed.toLowerCase() === 'true';
    case 'int': {
      const n = leadingInt(trimmed);
      return Number.isNaN(n) ? undefined : n;
    }
    case 'float': {
      const n = leadingFloat(trimmed);
      return Number.isNaN(n) ? undefined : n;
    }
    default:
      return text;
  }
}

async function storeDefaults(dbPath: string, id: number, rules: ValidationRule[]) {
  for (const rule of rules) {
    const value = ruleDefault(rule);
    if (value === undefined) continue;
    try {
      await writeAttribute(dbPath, id, rule, rule.attribute_name, value, null);
    } catch (error) {
      console.warn(`⚠️ Failed to save default value for ${rule.attribute_name}`, error);
    }
  }
}

/**
 * Creates the component and everything the form starts from. `onCreated`
 * hears the new id at once (the caller tracks it as a draft). A failure after
 * the creation removes the component and rejects with the reason, saying
 * whether the component could be removed.
 */
export async function createComponentDraft(input: CreateDraftInput, onCreated: (id: number) => void = () => {}): Promise<Draft> {
  const { dbPath, networkId, position, copyFromData: copy, carriers, buses } = input;
  const type = input.componentType.toLowerCase();
  const defaultCarrierName = type === 'bus' || type === 'line' ? 'AC' : 'electricity';
  const defaultCarrier = carriers.find((c) => c.name === defaultCarrierName)?.id ?? null;

  let bus: number | null = null;
  let bus0: number | null = null;
  let bus1: number | null = null;
  if (position && Number.isFinite(position.lat) && Number.isFinite(position.lng) && buses.length > 0) {
    const near = nearestBuses(buses, position);
    if (ATTACHED_TYPES.includes(type)) bus = near[0].id;
    if (BRANCH_TYPES.includes(type) && near.length >= 2) [bus0, bus1] = [near[0].id, near[1].id];
  }
  const copiedName = typeof copy?.name === 'string' && copy.name !== '' ? copy.name : null;

  const id = await command('create_component', {
    request: {
      db_path: dbPath,
      network_id: networkId,
      component_type: type.toUpperCase() as ComponentType,
      name: copiedName ?? `temp_${type}_${Date.now()}_${randomSuffix()}`,
      description: null,
      latitude: coordOrNull(position?.lat) ?? coordOrNull(copy?.latitude),
      longitude: coordOrNull(position?.lng) ?? coordOrNull(copy?.longitude),
      carrier_id: idOrNull(copy?.carrier_id) ?? defaultCarrier,
      bus_id: idOrNull(copy?.bus_id) ?? bus,
      bus0_id: idOrNull(copy?.bus0_id) ?? bus0,
      bus1_id: idOrNull(copy?.bus1_id) ?? bus1,
    },
  });
  onCreated(id);

  try {
    if (copiedName === null) {
      await command('update_component', { request: { db_path: dbPath, component_id: id, name: `${typeLabel(type)} ${id}` } });
    }
    const rules = (await command('list_validation_rules', { dbPath, componentType: type.toUpperCase() as ComponentType })).map(normaliseRule);
    if (copy) await storeCopiedAttributes(dbPath, id, copy, rules);
    else await storeDefaults(dbPath, id, rules);
    const all = await command('list_components_with_attributes', {
      request: { db_path: dbPath, network_id: networkId, component_type: type.toUpperCase() as ComponentType, with_attributes: [] },
    });
    const entry = all.find((c) => c.component.id === id);
    if (!entry) throw 'Failed to load created component';
    return { record: toComponentRecord(entry, carriers, buses, { alwaysCarrierName: true }), rules };
  } catch (error) {
    const reason = errorMessage(error);
    try {
      await command('delete_component', { request: { db_path: dbPath, component_id: id } });
    } catch (deleteError) {
      throw new DraftError(`${reason} (component ${id} was created and could not be removed: ${errorMessage(deleteError)})`, id);
    }
    throw new DraftError(`${reason} (the partly created component was removed)`, null);
  }
}
