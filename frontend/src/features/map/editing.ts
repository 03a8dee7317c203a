// Map editing helpers: the copy of a component (its name and data), and the
// deletion routines with their confirmation request, shared with the
// component tables.
import { command, errorMessage, type AttributeValue, type Component, type ComponentType } from '@/bridge';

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

// ---------------------------------------------------------------------------
// Deletion confirmation: one pending request at a time.

export interface DeleteConfirmationRequest {
  componentId: number;
  componentName: string;
  componentType: string;
  connectedComponents?: Array<{ component_type: string; name: string }>;
  isMultiple?: boolean;
  componentCount?: number;
}

export interface DeletionResult {
  success: boolean;
  message: string;
  deletedCount?: number;
  errorCount?: number;
}

const confirmation = {
  data: null as DeleteConfirmationRequest | null,
  answer: null as ((ok: boolean) => void) | null,
  subscribers: new Set<() => void>(),
  openHook: null as (() => void) | null,
};

const notify = () => confirmation.subscribers.forEach((f) => f());

export function requestDeleteConfirmation(request: DeleteConfirmationRequest): Promise<boolean> {
  return new Promise((resolve) => {
    confirmation.data = request;
    confirmation.answer = resolve;
    confirmation.openHook?.();
    notify();
  });
}

function answer(ok: boolean) {
  const reply = confirmation.answer;
  confirmation.data = null;
  confirmation.answer = null;
  notify();
  reply?.(ok);
}

export const confirmDeletion = () => answer(true);
export const cancelDeletion = () => answer(false);
export function setDeleteConfirmationOpenHook(hook: (() => void) | null): void {
  confirmation.openHook = hook;
}
export function subscribeDeleteConfirmation(subscriber: () => void): () => void {
  confirmation.subscribers.add(subscriber);
  return () => confirmation.subscribers.delete(subscriber);
}
export function currentDeleteConfirmation(): DeleteConfirmationRequest | null {
  return confirmation.data;
}

// ---------------------------------------------------------------------------
// Deletion.

export async function performComponentDeletion(
  componentId: number,
  name: string,
  type: string,
  dbPath: string,
  networkId?: number,
): Promise<DeletionResult> {
  const upper = type.toUpperCase();
  const lower = type.toLowerCase();
  const deleteOne = () => command('delete_component', { request: { db_path: dbPath, component_id: componentId } });
  try {
    if (upper === 'CARRIER') {
      if (networkId === undefined) return { success: false, message: 'Network ID is required for carrier deletion' };
      await command('delete_carrier', { request: { db_path: dbPath, network_id: networkId, carrier_id: componentId } });
      return { success: true, message: `Successfully deleted carrier: ${name}` };
    }
    if (upper === 'BUS') {
      try {
        const connected = await command('get_components_connected_to_bus', { dbPath, busId: componentId });
        if (connected.length > 0) {
          await command('delete_bus_and_connected_components', { dbPath, busId: componentId });
          return { success: true, message: `Successfully deleted bus "${name}" and ${connected.length} connected components` };
        }
        await deleteOne();
        return { success: true, message: `Successfully deleted bus: ${name}` };
      } catch (error) {
        console.error('❌ Bus deletion failed, deleting the bus alone:', error);
        await deleteOne();
        return { success: true, message: `Successfully deleted bus: ${name} (fallback deletion)` };
      }
    }
    await deleteOne();
    return { success: true, message: `Successfully deleted ${lower}: ${name}` };
  } catch (error) {
    return { success: false, message: `Failed to delete ${lower}: ${errorMessage(error)}` };
  }
}

export async function deleteComponentWithConfirmation(
  componentId: number,
  name: string,
  type: string,
  dbPath: string,
  networkId?: number,
): Promise<DeletionResult> {
  const request: DeleteConfirmationRequest = { componentId, componentName: name, componentType: type };
  if (type.toUpperCase() === 'BUS') {
    try {
      const connected = await command('get_components_connected_to_bus', { dbPath, busId: componentId });
      if (connected.length > 0) request.connectedComponents = connected.map((c) => ({ component_type: c.component_type, name: c.name }));
    } catch (error) {
      console.error('❌ Failed to read the components on the bus:', error);
    }
  }
  if (!(await requestDeleteConfirmation(request))) return { success: false, message: 'Deletion cancelled by user' };
  return performComponentDeletion(componentId, name, type, dbPath, networkId);
}
