// Reading one table's rows: the carriers with their schema, or the
// components of one type with their attribute values for a scenario. The
// type's listing is the one the map's data read (shared through the cache),
// and the validation rules, which never change, are read once per file.
import type { QueryClient } from '@tanstack/react-query';
import { command, type Carrier, type CarrierSchemaColumn, type Component, type ComponentType, type ValidationRule } from '@/bridge';
import { normaliseRule } from '@/features/attributes';
import { cachedComponentLister } from '@/features/network-manager';
import { queryKeys } from '@/lib/query';
import { carrierRow, componentRow, type Row, type TableType } from './rows';

export interface TableData {
  rows: Row[];
  rules: ValidationRule[];
  schema: CarrierSchemaColumn[] | null;
  carriers: Carrier[];
  buses: Component[];
}

export async function loadTableData(
  client: QueryClient,
  type: TableType,
  dbPath: string,
  networkId: number,
  scenarioId: number | null,
): Promise<TableData> {
  if (type === 'carrier') {
    try {
      const [carriers, schema] = await Promise.all([command('list_carriers', { dbPath, networkId }), command('get_carrier_schema')]);
      return { rows: carriers.map(carrierRow), rules: [], schema, carriers, buses: [] };
    } catch (error) {
      throw `Failed to load carrier data: ${String(error)}`;
    }
  }
  const T = type.toUpperCase() as ComponentType;
  const list = cachedComponentLister(client);
  try {
    const [rawRules, components, carriers] = await Promise.all([
      client.fetchQuery({
        queryKey: queryKeys.validationRules(dbPath, T),
        queryFn: () => command('list_validation_rules', { dbPath, componentType: T }),
        staleTime: Infinity,
      }),
      list(dbPath, networkId, T),
      command('list_carriers', { dbPath, networkId }).catch(() => [] as Carrier[]),
    ]);
    const rules = rawRules.map(normaliseRule);
    if (components.length === 0) return { rows: [], rules, schema: null, carriers, buses: [] };
    // The buses (for the bus pickers) and the attribute values are read together.
    const [buses, rows] = await Promise.all([
      type === 'bus'
        ? Promise.resolve(components)
        : list(dbPath, networkId, 'BUS').catch(() => [] as Component[]),
      command('get_components_with_attributes_scenario_aware', {
        dbPath,
        networkId,
        componentType: T,
        attributes: rules.map((r) => r.attribute_name),
        scenarioId,
      }).then(
        (answer): Row[] => answer.map((entry) => componentRow(entry, rules, type === 'constraint')),
        (error): Row[] => {
          console.error('Failed to read the attribute values; showing names only:', error);
          return components.map((c) => ({ id: c.id, name: c.name, component_type: c.component_type }));
        },
      ),
    ]);
    return { rows, rules, schema: null, carriers, buses };
  } catch (error) {
    throw `Failed to load component data: ${String(error)}`;
  }
}
