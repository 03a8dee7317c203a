// The attribute model shared by every attribute view: validation rules turned
// into column descriptors, the structural columns of a component, the five
// attribute groups and their order per component type, and the flat record
// of one component that the asset viewer and the component form edit.
import { DollarSign, MoreHorizontal, Settings, Target, Zap, type LucideIcon } from 'lucide-react';
import { ATTACHED_KEYS, EDGE_KEYS, type AttributeDataType, type AttributeValue, type Carrier, type Component, type ComponentWithAttributes, type ValidationRule } from '@/bridge';

export interface AttributeColumn {
  accessorKey: string;
  header: string;
  dataType: AttributeDataType;
  unit?: string;
  isRequired: boolean;
  isInput: boolean;
  defaultValue?: unknown;
  description?: string;
  groupName?: string;
}

export type AttributeGroupKey = 'basic' | 'power' | 'economics' | 'control' | 'other';

export interface AttributeGroup {
  displayName: string;
  description: string;
  icon: LucideIcon;
  order: number;
}

export const ATTRIBUTE_GROUPS: Record<AttributeGroupKey, AttributeGroup> = {
  basic: { displayName: 'Basic', description: 'Core component properties and connections', icon: Settings, order: 1 },
  power: { displayName: 'Power', description: 'Power, energy, capacity, voltage, and technical parameters', icon: Zap, order: 2 },
  economics: { displayName: 'Economics', description: 'Costs, economics, build year, and lifetime', icon: DollarSign, order: 3 },
  control: {
    displayName: 'Control',
    description: 'Control strategy, commitment, ramping, and operational constraints',
    icon: Target,
    order: 4,
  },
  other: { displayName: 'Other', description: 'Other attributes', icon: MoreHorizontal, order: 5 },
};

export const COMPONENT_GROUP_LAYOUTS: Record<string, AttributeGroupKey[]> = {
  BUS: ['basic', 'power', 'control', 'other'],
  GENERATOR: ['basic', 'power', 'economics', 'control', 'other'],
  LOAD: ['basic', 'power', 'other'],
  LINE: ['basic', 'power', 'economics', 'other'],
  LINK: ['basic', 'power', 'economics', 'control', 'other'],
  STORAGE_UNIT: ['basic', 'power', 'economics', 'other'],
  STORE: ['basic', 'power', 'economics', 'other'],
};

/** "p_max_pu" → "P Max Pu". */
export function headerFromName(name: string): string {
  return name
    .replace(/_/g, ' ')
    .split(' ')
    .map((word) => (word.length === 0 ? word : word[0].toUpperCase() + word.slice(1)))
    .join(' ');
}

/** The leading float of a text ("12.5 MW" → 12.5), NaN without one. */
export function leadingFloat(text: string): number {
  return Number.parseFloat(text);
}

/** The leading whole number of a text ("2.7" → 2), NaN without one. */
export function leadingInt(text: string): number {
  return Number.parseInt(text, 10);
}

/** A rule's default text parsed by its data type; undefined when there is none. */
export function parseDefaultValue(text: string | null | undefined, dataType: string): unknown {
  if (text === null || text === undefined || text === '' || text === 'None') return undefined;
  switch (dataType.toLowerCase()) {
    case 'float':
      if (text === 'inf') return Number.POSITIVE_INFINITY;
      if (text === '-inf') return Number.NEGATIVE_INFINITY;
      if (text === 'NaN') return Number.NaN;
      return leadingFloat(text);
    case 'int':
      return leadingInt(text);
    case 'boolean':
      return text.toLowerCase() === 'true';
    default:
      return text;
  }
}

export function validationRulesToColumns(rules: readonly ValidationRule[]): AttributeColumn[] {
  return rules.map((rule) => {
    const column: AttributeColumn = {
      accessorKey: rule.attribute_name,
      header: rule.display_name || headerFromName(rule.attribute_name),
      dataType: rule.data_type,
      isRequired: rule.is_required,
      isInput: rule.is_input,
    };
    if (rule.unit) column.unit = rule.unit;
    const parsed = parseDefaultValue(rule.default_value_string, rule.data_type);
    if (parsed !== undefined) column.defaultValue = parsed;
    if (rule.description) column.description = rule.description;
    return column;
  });
}

/** Group key → its columns in their order; a column without a group goes to "other". */
export function groupColumnsByGroup(columns: readonly AttributeColumn[]): Record<string, AttributeColumn[]> {
  const groups: Record<string, AttributeColumn[]> = {};
  for (const column of columns) {
    const key = column.groupName || 'other';
    (groups[key] ??= []).push(column);
  }
  return groups;
}

const groupOrder = (key: string) => ATTRIBUTE_GROUPS[key as AttributeGroupKey]?.order ?? Number.MAX_SAFE_INTEGER;

/** The type's whole group order, then the given keys not in it, by their order among the groups. */
export function getOrderedGroups(componentType: string, keys: readonly string[]): string[] {
  const layout: string[] = COMPONENT_GROUP_LAYOUTS[componentType.toUpperCase()] ?? [];
  const rest = [...new Set(keys)].filter((k) => !layout.includes(k)).sort((a, b) => groupOrder(a) - groupOrder(b));
  return [...layout, ...rest];
}

/** The double-quoted values of a description when it names two or more, else null. */
export function parseDescriptionOptions(description: string | null | undefined): string[] | null {
  if (!description) return null;
  const options = [...description.matchAll(/"([^"]+)"/g)].map((m) => m[1]);
  return options.length >= 2 ? options : null;
}

/** The display name of a group, or the key with its first letter in upper case. */
export function groupDisplayName(key: string): string {
  return ATTRIBUTE_GROUPS[key as AttributeGroupKey]?.displayName ?? (key ? key[0].toUpperCase() + key.slice(1) : key);
}

/** A rule with empty texts made absent and an empty group made "other". */
export function normaliseRule(rule: ValidationRule): ValidationRule {
  return {
    ...rule,
    unit: rule.unit || null,
    default_value_string: rule.default_value_string || null,
    description: rule.description || null,
    group_name: rule.group_name || 'other',
  };
}

export const STRUCTURAL_KEYS = ['name', 'carrier_id', 'latitude', 'longitude', 'bus_id', 'bus0_id', 'bus1_id'] as const satisfies readonly (keyof Component)[];
export type StructuralKey = (typeof STRUCTURAL_KEYS)[number];
export const isStructuralKey = (key: string): key is StructuralKey => (STRUCTURAL_KEYS as readonly string[]).includes(key);
export const ID_KEYS = ['carrier_id', 'bus_id', 'bus0_id', 'bus1_id'] as const satisfies readonly (keyof Component)[];
export const isIdKey = (key: string) => (ID_KEYS as readonly string[]).includes(key);

/** The kinds on one bus, and those between two (keys). */
export const ATTACHED_TYPES: readonly string[] = ATTACHED_KEYS;
export const BRANCH_TYPES: readonly string[] = EDGE_KEYS;

/**
 * The structural columns of a component type (in lower case), all inputs:
 * name, carrier and coordinates (unless `bare`, as for constraints), then
 * the bus or the two buses.
 */
export function structuralColumns(componentType: string, options: { bare?: boolean; attachedTypes?: readonly string[] } = {}): AttributeColumn[] {
  const type = componentType.toLowerCase();
  const attached = options.attachedTypes ?? ATTACHED_TYPES;
  const col = (accessorKey: string, header: string, dataType: AttributeDataType, isRequired: boolean, description: string, unit?: string): AttributeColumn => ({
    accessorKey,
    header,
    dataType,
    isRequired,
    isInput: true,
    description,
    groupName: 'basic',
    ...(unit ? { unit } : {}),
  });
  const columns = [col('name', 'Name', 'string', true, 'Component name')];
  if (!options.bare) {
    columns.push(
      col('carrier_id', 'Carrier', 'int', true, 'Energy carrier assigned to this component'),
      col('latitude', 'Latitude', 'float', false, 'Geographic latitude coordinate (decimal degrees)', '°'),
      col('longitude', 'Longitude', 'float', false, 'Geographic longitude coordinate (decimal degrees)', '°'),
    );
  }
  if (attached.includes(type)) columns.push(col('bus_id', 'Connected Bus', 'int', true, 'Bus that this component is connected to'));
  if (BRANCH_TYPES.includes(type)) {
    columns.push(col('bus0_id', 'From Bus', 'int', true, 'First bus connection'), col('bus1_id', 'To Bus', 'int', true, 'Second bus connection'));
  }
  return columns;
}

/** The group of a column: structural keys are "basic", others their rule's group. */
export function columnGroup(key: string, rulesByName: ReadonlyMap<string, ValidationRule>): string {
  if (isStructuralKey(key)) return 'basic';
  return rulesByName.get(key)?.group_name || 'other';
}

/** The rule columns dropped from the views: carrier always, and for a bus its own fixed fields. */
export function droppedRuleColumns(componentType: string, extraForBus: readonly string[]): Set<string> {
  const dropped = new Set(['carrier']);
  if (componentType.toUpperCase() === 'BUS') for (const key of extraForBus) dropped.add(key);
  return dropped;
}

// ---------------------------------------------------------------------------
// The flat record of one component.

export type ComponentRecord = Record<string, unknown> & {
  id: number;
  name: string;
  component_type: string;
};

/** A Static value's inner value; a timeseries stays the tagged value; anything else unchanged. */
export function unwrapAttribute(value: AttributeValue | unknown): unknown {
  if (value && typeof value === 'object' && 'Static' in value) {
    const inner = (value as { Static: Record<string, unknown> }).Static;
    const [first] = Object.values(inner);
    return first;
  }
  return value;
}

export function isTimeseriesValue(value: unknown): value is { Timeseries: unknown } | { TimeseriesLazy: unknown } {
  return !!value && typeof value === 'object' && ('Timeseries' in value || 'TimeseriesLazy' in value);
}

const nameOf = (list: ReadonlyArray<{ id: number; name: string }>, id: number) => list.find((x) => x.id === id)?.name ?? '—';

export function toComponentRecord(
  answer: ComponentWithAttributes,
  carriers: readonly Carrier[],
  buses: readonly Component[],
  options: { alwaysCarrierName?: boolean } = {},
): ComponentRecord {
  const c = answer.component;
  const record: ComponentRecord = {
    id: c.id,
    name: c.name,
    component_type: c.component_type,
    latitude: c.latitude,
    longitude: c.longitude,
    carrier_id: c.carrier_id,
    bus_id: c.bus_id,
    bus0_id: c.bus0_id,
    bus1_id: c.bus1_id,
  };
  if (c.carrier_id !== null || options.alwaysCarrierName) record.carrier_name = c.carrier_id === null ? '—' : nameOf(carriers, c.carrier_id);
  if (c.bus_id !== null) record.bus_name = nameOf(buses, c.bus_id);
  if (c.bus0_id !== null) record.bus0_name = nameOf(buses, c.bus0_id);
  if (c.bus1_id !== null) record.bus1_name = nameOf(buses, c.bus1_id);
  for (const [name, value] of Object.entries(answer.attributes)) record[name] = unwrapAttribute(value);
  return record;
}

/** The record with one key changed, and the name that goes with a changed id. */
export function updateRecord(
  record: ComponentRecord,
  key: string,
  value: unknown,
  carriers: readonly Carrier[],
  buses: readonly Component[],
): ComponentRecord {
  const next: ComponentRecord = { ...record, [key]: value };
  const id = typeof value === 'number' ? value : Number.parseInt(String(value), 10);
  if (key === 'carrier_id') next.carrier_name = nameOf(carriers, id);
  if (key === 'bus_id' || key === 'bus0_id' || key === 'bus1_id') next[key.replace('_id', '_name')] = nameOf(buses, id);
  return next;
}

// ---------------------------------------------------------------------------
// Showing a value.

export const NUMERIC_TYPES = ['number', 'float', 'int', 'integer'];

/** The plain value of a cell: a Static's inner value, "Timeseries", JSON for other objects. */
export function plainValue(value: unknown): unknown {
  if (value === null || typeof value !== 'object') return value;
  if ('Static' in value) return unwrapAttribute(value);
  if (isTimeseriesValue(value)) return 'Timeseries';
  try {
    return JSON.stringify(value);
  } catch {
    return '[Object]';
  }
}

export const isEmptyValue = (value: unknown) => value === null || value === undefined || value === '';

/** A number for a numeric column: integers unchanged, others to at most three decimals. */
export function formatNumber(value: number): string {
  if (Number.isInteger(value)) return String(value);
  if (!Number.isFinite(value)) return String(value);
  return value.toFixed(3).replace(/0+$/, '').replace(/\.$/, '');
}

export function displayText(value: unknown, dataType: string): string {
  if (typeof value === 'number' && NUMERIC_TYPES.includes(dataType)) return formatNumber(value);
  return String(value);
}
