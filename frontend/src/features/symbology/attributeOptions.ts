// The attributes the map can style each kind by: read from the first three
// components of each type (the numeric input attributes they hold, and
// "carrier"), with "usage" always offered for lines and links.
import { command, kindOfKey, type PhysicalKey } from '@/bridge';

export interface AttributeOption {
  name: string;
  display_name: string;
  data_type: string;
  unit: string | null;
}

export type OptionKind = PhysicalKey;
export type AttributeOptions = Record<OptionKind, AttributeOption[]>;

/** The kinds on the map, in the order its dialog and legend list them. */
export const MAP_KINDS: readonly OptionKind[] = ['bus', 'generator', 'load', 'storage_unit', 'store', 'line', 'link'];

export const NUMERIC_TYPES = ['float', 'int', 'integer', 'number'];

export const USAGE_OPTION: AttributeOption = {
  name: 'usage',
  display_name: 'Usage (RMS Power Flow / Nominal Power)',
  data_type: 'float',
  unit: 'per unit',
};

/** "p_max_pu" → "P Max Pu". */
export function humaniseAttributeName(name: string): string {
  return name
    .split('_')
    .map((word) => (word ? word[0].toUpperCase() + word.slice(1) : word))
    .join(' ');
}

export function emptyOptions(): AttributeOptions {
  return Object.fromEntries(MAP_KINDS.map((k) => [k, kindOfKey(k).buses === 'two' ? [USAGE_OPTION] : []])) as AttributeOptions;
}

export async function readAttributeOptions(dbPath: string, networkId: number, scenarioId: number | null): Promise<AttributeOptions> {
  const out = emptyOptions();
  for (const kind of MAP_KINDS) {
    const type = kindOfKey(kind).type;
    const components = await command('list_components', {
      request: { db_path: dbPath, network_id: networkId, component_type: type },
    });
    const kept = new Map<string, AttributeOption>();
    for (const component of components.slice(0, 3)) {
      try {
        const rules = await command('get_available_input_attributes_for_symbology', {
          dbPath,
          componentId: component.id,
          scenarioId,
        });
        for (const rule of rules) {
          if (kept.has(rule.attribute_name)) continue;
          const numeric = NUMERIC_TYPES.includes(String(rule.data_type).toLowerCase());
          if (!numeric && rule.attribute_name !== 'carrier') continue;
          kept.set(rule.attribute_name, {
            name: rule.attribute_name,
            display_name: rule.display_name || humaniseAttributeName(rule.attribute_name),
            data_type: rule.data_type,
            unit: rule.unit,
          });
        }
      } catch (error) {
        console.warn(`⚠️ [SymbologyModal] Failed to read attributes of component ${component.id}:`, error);
      }
    }
    out[kind] = [...kept.values()];
    if (kind === 'line' || kind === 'link') out[kind].push(USAGE_OPTION);
  }
  return out;
}
