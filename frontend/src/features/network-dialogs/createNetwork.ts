// The main layout's side of network creation: where to save the new file,
// create_network_database, and the events that open the new network.
import { command, type NetworkConfig } from '@/bridge';
import { dispatchWindowEvent, eventBus } from '@/events';
import { databaseFileName, type PickPath } from '@/features/transfer-dialogs';
import type { CreateOutcome } from './CreateNetworkModal';

export async function createNetworkFile(pick: PickPath, config: NetworkConfig): Promise<CreateOutcome> {
  const filePath = await pick({
    kind: 'save',
    title: 'Save Network Database',
    defaultPath: databaseFileName(config.name),
    filters: [{ name: 'Database Files', extensions: ['db'] }],
  });
  if (!filePath) return 'cancelled';
  let created: string;
  try {
    created = await command('create_network_database', { filePath, networkConfig: config });
  } catch (error) {
    console.error('❌ Failed to create network database:', error);
    throw error;
  }
  eventBus.emit('file-created', { filePath: created });
  eventBus.emit('database-opened', { dbPath: created });
  dispatchWindowEvent('file-selected', { filePath: created });
  return 'created';
}
