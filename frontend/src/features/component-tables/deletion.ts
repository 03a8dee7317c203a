// Deleting the table's selected rows after one confirmation: carriers with
// delete_carrier, a bus together with the components connected to it,
// anything else with delete_component; each failure is collected.
import { command, errorMessage, type Component } from '@/bridge';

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

async function connectedTo(dbPath: string, busId: number): Promise<Component[]> {
  try {
    return await command('get_components_connected_to_bus', { dbPath, busId });
  } catch (error) {
    console.error('Failed to read the components connected to bus', busId, error);
    return [];
  }
}

/** Deletes one row; never throws. */
export async function performComponentDeletion(row: RowToDelete, dbPath: string, networkId?: number): Promise<DeletionResult> {
  const type = row.component_type.toUpperCase();
  try {
    if (type === 'CARRIER') {
      if (networkId === undefined) return { success: false, message: 'Network ID is required for carrier deletion' };
      await command('delete_carrier', { request: { db_path: dbPath, network_id: networkId, carrier_id: row.id } });
      return { success: true, message: `Successfully deleted carrier: ${row.name}` };
    }
    if (type === 'BUS') {
      const connected = await connectedTo(dbPath, row.id);
      if (connected.length > 0) {
        await command('delete_bus_and_connected_components', { dbPath, busId: row.id });
        return { success: true, message: `Successfully deleted bus "${row.name}" and ${connected.length} connected components` };
      }
    }
    await command('delete_component', { request: { db_path: dbPath, component_id: row.id } });
    return { success: true, message: `Successfully deleted ${type.toLowerCase()}: ${row.name}` };
  } catch (error) {
    return { success: false, message: `Failed to delete ${type.toLowerCase()}: ${errorMessage(error)}` };
  }
}

/** Asks once (listing what a bus takes with it), then deletes every row in turn. */
export async function deleteComponentsWithConfirmation(
  rows: readonly RowToDelete[],
  dbPath: string,
  networkId: number | undefined,
  confirm: (message: string) => boolean | Promise<boolean> = (m) => window.confirm(m),
): Promise<DeletionResult> {
  const connected: Component[] = [];
  for (const row of rows) if (row.component_type.toUpperCase() === 'BUS') connected.push(...(await connectedTo(dbPath, row.id)));
  const names = rows.map((r) => r.name).join(', ');
  let question = `Delete ${rows.length === 1 ? rows[0].component_type.toLowerCase() : `${rows.length} components`}: ${names}?`;
  if (connected.length > 0) {
    question += `\n\nThis also deletes the connected components:\n${connected.map((c) => `• ${c.component_type.toLowerCase()} ${c.name}`).join('\n')}`;
  }
  if (!(await confirm(question))) return { success: false, message: 'Deletion cancelled by user' };
  let successes = 0;
  const failures: string[] = [];
  for (const row of rows) {
    const result = await performComponentDeletion(row, dbPath, networkId);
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
