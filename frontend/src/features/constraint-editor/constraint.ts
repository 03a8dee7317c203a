// A network's global constraint as the editor holds it, read from and
// written to its component and four static attributes for one scenario.
import { command, errorMessage, type AttributeValue, type Id } from '@/bridge';

export interface ConstraintData {
  name: string;
  description: string;
  constraint_code: string;
  is_active: boolean;
  /** Text holding an integer. */
  priority: string;
}

export const EMPTY_CONSTRAINT: Readonly<ConstraintData> = { name: '', description: '', constraint_code: '', is_active: true, priority: '0' };

export const EXAMPLE_CHOICE = '-- Choose an example --';
export const EXAMPLES: Record<string, Pick<ConstraintData, 'name' | 'description' | 'constraint_code'>> = {
  'Primary Energy Limit (CO2 emissions)': {
    name: 'Primary Energy Limit',
    description: 'Limit total CO2 emissions (based on PyPSA source code)',
    constraint_code: [
      '# Primary Energy Limit - Limit total CO2 emissions',
      "# This is based on PyPSA's define_primary_energy_limit function",
      '',
      '# Add a global constraint to limit CO2 emissions',
      'n.add(',
      '    "GlobalConstraint",',
      '    "co2_limit",',
      '    type="primary_energy",',
      '    carrier_attribute="co2_emissions",',
      '    sense="<=",',
      '    constant=1000000  # 1 million tons CO2 limit',
      ')',
      '',
      'print("Added CO2 emissions limit constraint")',
    ].join('\n'),
  },
};

export const CODE_PLACEHOLDER = [
  '# Calculate current emissions per generator',
  'e = (',
  '    n.generators_t.p',
  '    / n.generators.efficiency',
  '    * n.generators.carrier.map(n.carriers.co2_emissions)',
  ')',
  '',
  '# Add emission limit constraint (reduce by 10%)',
  'n.add(',
  '    "GlobalConstraint",',
  '    "emission_limit",',
  '    carrier_attribute="co2_emissions",',
  '    sense="<=",',
  '    constant=e.sum().sum() * 0.9',
  ')',
].join('\n');

/** The leading whole number of the priority text; 0 when there is none ("2.7" → 2). */
export function priorityValue(text: string): number {
  const n = Number.parseInt(text.trim(), 10);
  return Number.isNaN(n) ? 0 : n;
}

function staticInner(value: AttributeValue): unknown {
  if ('Static' in value) return Object.values(value.Static)[0];
  return undefined;
}

export async function loadConstraint(dbPath: string, componentId: Id, scenarioId: Id | null): Promise<ConstraintData> {
  const read = (attributeName: string) =>
    command('get_attribute', { dbPath, componentId, attributeName, scenarioId })
      .then(staticInner)
      .catch(() => undefined);
  const [code, description, active, priority] = await Promise.all([
    read('constraint_code'),
    read('description'),
    read('is_active'),
    read('priority'),
  ]);
  let component;
  try {
    component = await command('get_component', { dbPath, componentId });
  } catch (error) {
    throw `Failed to load constraint data: ${errorMessage(error)}`;
  }
  return {
    name: component.name ?? '',
    description: typeof description === 'string' ? description : '',
    constraint_code: typeof code === 'string' ? code : '',
    is_active: active !== false,
    priority: String(typeof priority === 'number' ? priority : 0),
  };
}

/**
 * Checks, then creates or updates the component and writes the four
 * attributes. Rejects with the text to show. A new component is reported
 * through onCreated as soon as it exists, so that a retry after a failed
 * write updates it instead of creating a second one.
 */
export async function saveConstraint(
  data: ConstraintData,
  target: { dbPath: string; networkId: Id; constraintId: Id | null; scenarioId: Id | null },
  onCreated: (id: Id) => void = () => {},
): Promise<Id> {
  const name = data.name.trim();
  const code = data.constraint_code.trim();
  const description = data.description.trim();
  if (!name) throw 'Constraint name is required';
  if (!code) throw 'Constraint code is required';
  const { dbPath, networkId, scenarioId } = target;
  try {
    let id = target.constraintId;
    if (id !== null) {
      await command('update_component', { request: { db_path: dbPath, component_id: id, name, description: description || null } });
    } else {
      const request = {
        db_path: dbPath,
        network_id: networkId,
        component_type: 'CONSTRAINT' as const,
        name,
        description: description || null,
        longitude: null,
        latitude: null,
        carrier_id: null,
        bus_id: null,
        bus0_id: null,
        bus1_id: null,
      };
      console.log('🔧 Creating constraint with request:', request);
      id = await command('create_component', { request });
      onCreated(id);
    }
    const componentId = id;
    await Promise.all([
      command('set_string_attribute', { dbPath, componentId, attributeName: 'constraint_code', value: code, scenarioId }),
      command('set_string_attribute', { dbPath, componentId, attributeName: 'description', value: description, scenarioId }),
      command('set_boolean_attribute', { dbPath, componentId, attributeName: 'is_active', value: data.is_active, scenarioId }),
      command('set_integer_attribute', { dbPath, componentId, attributeName: 'priority', value: priorityValue(data.priority), scenarioId }),
    ]);
    return componentId;
  } catch (error) {
    throw `Failed to save constraint: ${errorMessage(error)}`;
  }
}
