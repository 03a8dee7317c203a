// Reading one table's rows: the carriers with their schema, or the
// components of one type with their attribute values for a scenario.
import { command, type Carrier, type CarrierSchemaColumn, type Component, type ComponentType, type ValidationRule } from '@/bridge';
import { normaliseRule } from '@/features/attributes';
import { carrierRow, componentRow, type Row, type TableType } from './rows';

export interface TableData {
  rows: Row[];
  rules: ValidationRule[];
  schema: CarrierSchemaColumn[] | null;
  carriers: Carrier[];
  buses: Component[];
}

export async function loadTableData(type: TableType, dbPath: string, networkId: number, scenarioId: number | null): Promise<TableData> {
  if (type === 'carrier') {
    try {
      const [carriers, schema] = await Promise.all([command('list_carriers', { dbPath, networkId }), command('get_carrier_schema')]);
      return { rows: carriers.map(carrierRow), rules: [], schema, carriers, buses: [] };
    } catch (error) {
      throw `Failed to load carrier data: ${String(error)}`;
    }
  }
  const T = type.toUpperCase() as ComponentType;
  try {
    const [rawRules, components, carriers] = await Promise.all([
      command('list_validation_rules', { dbPath, componentType: T }),
      command('list_components', { request: { db_path: dbPath, network_id: networkId, component_type: T } }),
      command('list_carriers', { dbPath, networkId }).catch(() => [] as Carrier[]),
    ]);
    const rules = rawRules.map(normaliseRule);
    if (components.length === 0) return { rows: [], rules, schema: null, carriers, buses: [] };
    // The buses (for the bus pickers) and the attribute values are read together.
    const [buses, rows] = await Promise.all([
      type === 'bus'
        ? Promise.resolve(components)
        : command('list_components', { request: { db_path: dbPath, network_id: networkId, component_type: 'BUS' } }).catch(() => [] as Component[]),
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
