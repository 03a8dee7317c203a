// Deleting components after the user's confirmation, for the map and the
// component tables alike. A delete routine asks through
// requestDeleteConfirmation and waits for the answer; DeleteConfirmationDialog,
// mounted once by the app shell, shows the pending question. At most one
// question is pending: a new one replaces it.
//
//   const result = await deleteComponentWithConfirmation(bus.id, bus.name, 'BUS', dbPath);
//   if (!result.success) alert(result.message);
import { useSyncExternalStore } from 'react';
import { command, errorMessage, type Component } from '@/bridge';

export interface DeleteConfirmationRequest {
  componentId: number;
  componentName: string;
  /** A component type, or "Components" for several. */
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

export interface RowToDelete {
  id: number;
  name: string;
  component_type: string;
}

// ---------------------------------------------------------------------------
// The pending confirmation.

const confirmation = {
  data: null as DeleteConfirmationRequest | null,
  answer: null as ((ok: boolean) => void) | null,
  subscribers: new Set<() => void>(),
  openHook: null as (() => void) | null,
};

const notify = () => confirmation.subscribers.forEach((f) => f());

/** Shows the question; resolves to true when the user confirms, false when they cancel. */
export function requestDeleteConfirmation(request: DeleteConfirmationRequest): Promise<boolean> {
  return new Promise((resolve) => {
    // A replaced question is answered no, so its caller does not wait forever.
    confirmation.answer?.(false);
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
/** One function (the last registered) called whenever a question opens. */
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

export function useDeleteConfirmation() {
  const data = useSyncExternalStore(subscribeDeleteConfirmation, currentDeleteConfirmation);
  return { isOpen: data !== null, data, confirm: confirmDeletion, cancel: cancelDeletion };
}

// ---------------------------------------------------------------------------
// What the dialog says.

export interface ConfirmationTexts {
  title: string;
  message: string;
  /** The message is a warning: connected components go with the deletion. */
  warning: boolean;
  confirmLabel: string;
}

export function confirmationTexts(request: DeleteConfirmationRequest): ConfirmationTexts {
  const count = request.componentCount ?? 1;
  const connected = request.connectedComponents?.length ?? 0;
  // The stored type as it stands: "Delete BUS", "Delete CONSTRAINT".
  const type = request.componentType;
  if (request.isMultiple) {
    const title = `Delete ${count} Components`;
    return connected > 0
      ? {
          title,
          warning: true,
          confirmLabel: title,
          message: `⚠️ WARNING: You are about to delete ${count} component(s), including buses that have ${connected} connected component(s). Deleting buses will automatically delete ALL their connected components (generators, loads, storage units, etc.).`,
        }
      : { title, warning: false, confirmLabel: title, message: `You are about to permanently delete ${count} component(s).` };
  }
  if (connected > 0 && request.componentType.toUpperCase() === 'BUS') {
    return {
      title: 'Delete Bus and Connected Components',
      warning: true,
      confirmLabel: `Delete ${type}`,
      message: `⚠️ WARNING: Deleting this bus will automatically delete ALL ${connected} connected component(s). This includes generators, loads, storage units, and other components that depend on this bus for their electrical connection.`,
    };
  }
  return {
    title: `Delete ${type}`,
    warning: false,
    confirmLabel: `Delete ${type}`,
    message: `Are you sure you want to delete the ${request.componentType.toLowerCase()} "${request.componentName}"?`,
  };
}

// ---------------------------------------------------------------------------
// Deleting.

async function connectedTo(dbPath: string, busId: number): Promise<Component[]> {
  try {
    return await command('get_components_connected_to_bus', { dbPath, busId });
  } catch (error) {
    console.error('❌ Failed to read the components connected to bus', busId, error);
    return [];
  }
}

const connectedList = (components: Component[]) => components.map((c) => ({ component_type: c.component_type, name: c.name }));

/** Deletes one component without asking; never throws. */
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

/** Asks for one component (listing what a bus takes with it), then deletes it. */
export async function deleteComponentWithConfirmation(
  componentId: number,
  name: string,
  type: string,
  dbPath: string,
  networkId?: number,
): Promise<DeletionResult> {
  const request: DeleteConfirmationRequest = { componentId, componentName: name, componentType: type };
  if (type.toUpperCase() === 'BUS') {
    const connected = await connectedTo(dbPath, componentId);
    if (connected.length > 0) request.connectedComponents = connectedList(connected);
  }
  if (!(await requestDeleteConfirmation(request))) return { success: false, message: 'Deletion cancelled by user' };
  return performComponentDeletion(componentId, name, type, dbPath, networkId);
}

/**
 * Asks once for several components, then deletes each in turn. A single
 * component is asked for as deleteComponentWithConfirmation asks, so a lone
 * bus reads as the bus it is, not as "1 Components".
 */
export async function deleteComponentsWithConfirmation(
  rows: readonly RowToDelete[],
  dbPath: string,
  networkId?: number,
): Promise<DeletionResult> {
  if (rows.length === 0) return { success: false, message: 'No components selected for deletion' };
  const connected: Component[] = [];
  for (const row of rows) if (row.component_type.toUpperCase() === 'BUS') connected.push(...(await connectedTo(dbPath, row.id)));
  const single = rows.length === 1;
  const request: DeleteConfirmationRequest = {
    componentId: rows[0].id,
    componentName: rows.map((r) => r.name).join(', '),
    componentType: single ? rows[0].component_type : 'Components',
    isMultiple: !single,
    componentCount: rows.length,
  };
  if (connected.length > 0) request.connectedComponents = connectedList(connected);
  if (!(await requestDeleteConfirmation(request))) return { success: false, message: 'Deletion cancelled by user' };
  let successes = 0;
  const failures: string[] = [];
  for (const row of rows) {
    const result = await performComponentDeletion(row.id, row.name, row.component_type, dbPath, networkId);
    if (result.success) successes++;
    else failures.push(`${row.name}: ${result.message}`);
  }
  if (failures.length === 0) return { success: true, message: `Successfully deleted ${successes} component(s)`, deletedCount: successes };
  return {
    success: false,
    deletedCount: successes,
    errorCount: failures.length,
    message: ['Deletion completed with some errors:', `Success: ${successes}`, `Errors: ${failures.length}`, '', ...failures].join('\n'),
  };
}
