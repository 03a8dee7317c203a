// The table's kinds, its rows (carriers, components with their attribute
// values and rule defaults) and its columns for the Inputs or Outputs view.
import {
  COMPONENT_KINDS,
  componentKind,
  kindPlural,
  kindPluralInText,
  type Carrier,
  type CarrierSchemaColumn,
  type ComponentKey,
  type ComponentWithAttributes,
  type ValidationRule,
} from '@/bridge';
import {
  columnGroup,
  droppedRuleColumns,
  getOrderedGroups,
  groupColumnsByGroup,
  leadingFloat,
  leadingInt,
  rulesByName,
  structuralColumns,
  unwrapAttribute,
  validationRulesToColumns,
  type AttributeColumn,
} from '@/features/attributes';

/** A table: the carriers, or one component kind by its key. */
export type TableType = 'carrier' | ComponentKey;

// The kinds in the table menu's groups and order.
const TABLE_GROUPS: ReadonlyArray<[ComponentKey, string]> = [
  ['constraint', 'System'],
  ['bus', 'Network'],
  ['unmet_load', 'Network'],
  ['line', 'Network'],
  ['link', 'Network'],
  ['generator', 'Components'],
  ['load', 'Components'],
  ['store', 'Components'],
  ['storage_unit', 'Components'],
];

export const TABLE_TYPES: ReadonlyArray<{ value: TableType; label: string; group: string }> = [
  { value: 'carrier', label: 'Carriers', group: 'System' },
  ...TABLE_GROUPS.map(([value, group]) => ({ value, label: kindPlural(value), group })),
];

export const isTableType = (value: string): value is TableType => TABLE_TYPES.some((t) => t.value === value);

/** The plural in the loading text: "Buses", "Storage units", "Unmet loads". */
export function pluralOf(value: string): string {
  if (value === 'carrier') return 'Carriers';
  const kind = componentKind(value);
  if (kind) return kindPluralInText(kind.key);
  const text = value ? value[0].toUpperCase() + value.slice(1).replace('_', ' ') : value;
  return `${text}s`;
}

export type Row = Record<string, unknown> & { id: number; name: string; component_type: string };

export function carrierRow(c: Carrier): Row {
  return {
    id: c.id,
    name: c.name,
    component_type: 'CARRIER',
    nice_name: c.nice_name ?? '',
    color: c.color ?? '#ffffff',
    co2_emissions: c.co2_emissions ?? 0,
    max_growth: c.max_growth,
    max_relative_growth: c.max_relative_growth,
  };
}

/** A rule's default for a row without a stored value: undefined leaves the attribute absent (not set). */
function defaultForRow(rule: ValidationRule): unknown {
  if (!rule.is_input) return undefined;
  const text = rule.default_value_string;
  if (!text) return 'NONE';
  let value: unknown;
  if (rule.data_type === 'boolean') value = text.toLowerCase() === 'true';
  else if (rule.data_type === 'int') value = leadingInt(text);
  else if (rule.data_type === 'float') value = /^[\s+-]*inf/i.test(text) ? Number.NaN : leadingFloat(text);
  else value = text;
  return typeof value === 'number' && Number.isNaN(value) ? undefined : value;
}

export function componentRow(entry: ComponentWithAttributes, rules: readonly ValidationRule[], isConstraint: boolean): Row {
  const c = entry.component;
  const row: Row = { id: c.id, name: c.name, component_type: c.component_type, bus_id: c.bus_id, bus0_id: c.bus0_id, bus1_id: c.bus1_id };
  if (!isConstraint) Object.assign(row, { latitude: c.latitude, longitude: c.longitude, carrier_id: c.carrier_id });
  for (const [name, value] of Object.entries(entry.attributes)) row[name] = unwrapAttribute(value);
  for (const rule of rules) {
    if (rule.attribute_name in row) continue;
    const value = defaultForRow(rule);
    if (value !== undefined) row[rule.attribute_name] = value;
  }
  return row;
}

const BUS_FIXED = ['type', 'unit', 'x', 'y', 'sub_network', 'slack_generator'];
// The kinds attached to one bus.
const TABLE_ATTACHED: string[] = COMPONENT_KINDS.filter((k) => k.buses === 'one').map((k) => k.key);

/** The columns of a component type for the Inputs (true) or Outputs (false) view, in group order. */
export function componentColumns(type: TableType, rules: readonly ValidationRule[], showInputs: boolean): AttributeColumn[] {
  const dropped = droppedRuleColumns(type, BUS_FIXED);
  const byName = rulesByName(rules);
  const all = [
    ...structuralColumns(type, { bare: type === 'constraint', attachedTypes: TABLE_ATTACHED }),
    ...validationRulesToColumns(rules).filter((c) => !dropped.has(c.accessorKey)),
  ].map((c) => ({ ...c, groupName: columnGroup(c.accessorKey, byName) }));
  const groups = groupColumnsByGroup(all);
  // The structural columns' group comes first also for the types without a layout of their own (constraints).
  const order = getOrderedGroups(type, ['basic', ...rules.map((r) => r.group_name || 'other')]);
  const out: AttributeColumn[] = [];
  for (const g of order) {
    for (const c of groups[g] ?? []) {
      if (c.accessorKey === 'name' || type === 'constraint' || c.isInput === showInputs) out.push(c);
    }
  }
  return out;
}

export function carrierColumns(schema: readonly CarrierSchemaColumn[]): AttributeColumn[] {
  return schema.map((c) => ({
    accessorKey: c.accessorKey,
    header: c.header,
    dataType: c.dataType,
    isRequired: c.isRequired,
    isInput: true,
    description: c.description,
    groupName: c.accessorKey === 'name' ? 'basic' : 'other',
    ...(c.unit ? { unit: c.unit } : {}),
  }));
}

/** The update_carrier field of one carrier cell. */
export function carrierField(key: string, value: unknown): Record<string, string | number | null> {
  const empty = value === null || value === undefined || value === '';
  switch (key) {
    case 'name':
      return { name: String(value ?? '') };
    case 'nice_name':
    case 'color':
      return { [key]: empty ? null : String(value) };
    case 'co2_emissions':
    case 'max_growth':
    case 'max_relative_growth': {
      if (empty) return { [key]: null };
      const n = typeof value === 'number' ? value : Number.parseFloat(String(value));
      if (!Number.isFinite(n)) throw `'${String(value)}' is not a number (${key})`;
      return { [key]: n };
    }
    default:
      throw `Carriers have no field '${key}'`;
  }
}

// ---------------------------------------------------------------------------
// Recolouring: a golden-ratio hue walk, alternating saturation and lightness.

export function hslToHex(hue: number, saturation: number, lightness: number): string {
  const l = lightness / 100;
  const a = (saturation * Math.min(l, 1 - l)) / 100;
  const channel = (n: number) => {
    const k = (n + hue / 30) % 12;
    const v = l - a * Math.max(Math.min(k - 3, 9 - k, 1), -1);
    return Math.round(v * 255)
      .toString(16)
      .padStart(2, '0');
  };
  return `#${channel(0)}${channel(8)}${channel(4)}`;
}

export function walkColour(i: number, start: number): { hue: number; saturation: number; lightness: number; hex: string } {
  const hue = (((start + i * 0.618033988749) * 360) % 360 + 360) % 360;
  const saturation = 65 + (i % 3) * 15;
  const lightness = 45 + (i % 2) * 20;
  return { hue, saturation, lightness, hex: hslToHex(hue, saturation, lightness) };
}

/** Each carrier, sorted by name, with its colour of the walk. */
export function carrierColours(carriers: ReadonlyArray<{ id: number; name: string }>, start: number) {
  return [...carriers]
    .sort((a, b) => a.name.localeCompare(b.name))
    .map((c, i) => ({ id: c.id, name: c.name, color: walkColour(i, start).hex }));
}

/** "2 generators, 1 load" from a usage map. */
export function usageList(usage: Partial<Record<string, number>>): string {
  return Object.entries(usage)
    .map(([type, n]) => `${n} ${type.toLowerCase()}${(n ?? 0) > 1 ? 's' : ''}`)
    .join(', ');
}
