// Map editing helpers: the copy of a component (its name and data); the
// deletion routines with their confirmation are shared with the component
// tables and re-exported here.
import { command, type AttributeValue, type Component, type ComponentType } from '@/bridge';

// ---------------------------------------------------------------------------
// Copying.

export type CopySource = Component & Record<string, unknown>;

/** Gen → Gen_copy, then Gen_copy_2, …; copying a copy starts again from its base. */
export function generateCopyName(name: string, existing: string[]): string {
  const taken = new Set(existing);
  const match = /^(.+)_copy(?:_\d+)?$/.exec(name);
  const base = match ? match[1] : name;
  let candidate = `${base}_copy`;
  for (let counter = 1; taken.has(candidate); ) {
    counter += 1;
    candidate = `${base}_copy_${counter}`;
  }
  return candidate;
}

export async function fetchComponentForCopy(componentId: number, dbPath: string): Promise<CopySource> {
  let read;
  try {
    read = await command('get_component_with_attributes_scenario_aware_single', {
      dbPath,
      componentId,
      attributeNames: null,
      scenarioId: null,
    });
  } catch (error) {
    console.error('Failed to fetch component for copy:', error);
    throw error;
  }
  const source: CopySource = { ...read.component };
  for (const [name, value] of Object.entries(read.attributes) as Array<[string, AttributeValue]>) {
    if ('Static' in value) {
      const inner = value.Static as Record<string, unknown>;
      const keys = Object.keys(inner);
      source[name] = keys.length === 1 && ['Float', 'Integer', 'Boolean', 'String'].includes(keys[0]) ? inner[keys[0]] : value;
    } else if ('TimeseriesLazy' in value) {
      try {
        const points = await command('get_timeseries_attribute', { dbPath, componentId, attributeName: name, scenarioId: null });
        source[name] = points.length > 0 ? { Timeseries: points } : value;
        if (points.length === 0) console.warn(`⚠️ No points for ${name}; kept as stored`);
      } catch (error) {
        console.warn(`⚠️ Failed to read timeseries ${name} for copy; kept as stored:`, error);
        source[name] = value;
      }
    } else {
      source[name] = value;
    }
  }
  return source;
}

export async function getExistingComponentNames(dbPath: string, networkId: number, componentType: string): Promise<string[]> {
  try {
    const list = await command('list_components', {
      request: { db_path: dbPath, network_id: networkId, component_type: componentType.toUpperCase() as ComponentType },
    });
    return list.map((c) => c.name);
  } catch (error) {
    console.error('❌ Failed to read component names:', error);
    return [];
  }
}

export function prepareCopyData(source: CopySource, name: string, at: { latitude: number; longitude: number }): Record<string, unknown> {
  const { id: _id, ...rest } = source;
  return { ...rest, name, latitude: at.latitude, longitude: at.longitude };
}

// Deleting, with its confirmation, is shared with the component tables.
export {
  cancelDeletion,
  confirmDeletion,
  currentDeleteConfirmation,
  deleteComponentWithConfirmation,
  performComponentDeletion,
  requestDeleteConfirmation,
  setDeleteConfirmationOpenHook,
  subscribeDeleteConfirmation,
  type DeleteConfirmationRequest,
  type DeletionResult,
} from '@/features/component-deletion';
