// The four transfers that run as backend jobs, told once: their texts,
// their file dialogs and the command each queues.
import { command, type DialogFilter, type JobSubmitResponse } from '@/bridge';
import type { PathRequest } from './PathPicker';
import { baseName, folderOf, placeIn } from './paths';

export type TransferKind = 'netcdf-import' | 'csv-import' | 'netcdf-export' | 'csv-export';

/** What a queued transfer was given. */
export interface TransferFields {
  /** Imports: the NetCDF file or the CSV folder. */
  source: string;
  /** Exports: the chosen network. */
  network: { id: number; name: string; dbPath: string; dbName: string } | null;
  name: string;
  description: string;
  /** Imports: the new database file; NetCDF export: the file; CSV export: the folder. */
  target: string;
}

export interface TransferKindInfo {
  direction: 'import' | 'export';
  title: string;
  line: string;
  sourceLabel?: string;
  sourcePlaceholder?: string;
  sourceHint?: string;
  sourceDialog?: PathRequest;
  targetLabel: string;
  targetPlaceholder: string;
  targetHint?: string;
  /** The save or folder dialog of the target, given what the form holds. */
  targetDialog(fields: TransferFields): PathRequest;
  /** Whether the target is a folder. */
  targetIsFolder: boolean;
  busyText: string;
  startLine: string;
  queue(fields: TransferFields): Promise<JobSubmitResponse>;
}

const DATABASE_FILTER: DialogFilter = { name: 'Database Files', extensions: ['db'] };
const NETCDF_FILTER: DialogFilter = { name: 'NetCDF Files', extensions: ['nc'] };

const importTarget = (fields: TransferFields): PathRequest => ({
  kind: 'save',
  title: 'Save Database As',
  defaultPath: fields.target || `${fields.name || 'network'}.db`,
  filters: [DATABASE_FILTER],
});

/** The description argument: left out when empty. */
const description = (fields: TransferFields) => (fields.description.trim() ? { networkDescription: fields.description.trim() } : {});

function requireNetwork(fields: TransferFields) {
  if (!fields.network) throw 'No network chosen';
  return fields.network;
}

export const TRANSFER_KINDS: Record<TransferKind, TransferKindInfo> = {
  'netcdf-import': {
    direction: 'import',
    title: 'Import PyPSA NetCDF File',
    line: 'Import a PyPSA network from a NetCDF (.nc) file into a new database.',
    sourceLabel: 'NetCDF File',
    sourcePlaceholder: 'Select a .nc file...',
    sourceDialog: { kind: 'open', title: 'Select PyPSA NetCDF File', filters: [NETCDF_FILTER] },
    targetLabel: 'Output Database File',
    targetPlaceholder: 'Enter path for new database file...',
    targetDialog: importTarget,
    targetIsFolder: false,
    busyText: 'Importing NetCDF file... This may take a few minutes.',
    startLine: '🚀 Starting NetCDF import:',
    queue: (f) =>
      command('queue_import_netcdf', { netcdfPath: f.source, dbPath: f.target, networkName: f.name.trim(), ...description(f) }),
  },
  'csv-import': {
    direction: 'import',
    title: 'Import PyPSA CSV Files',
    line: 'Import a PyPSA network from a directory containing CSV files into a new database.',
    sourceLabel: 'CSV Directory',
    sourcePlaceholder: 'Select a directory containing PyPSA CSV files...',
    sourceHint: 'The directory should contain PyPSA CSV files like buses.csv, generators.csv, loads.csv, etc.',
    sourceDialog: { kind: 'folder', title: 'Select PyPSA CSV Directory' },
    targetLabel: 'Output Database File',
    targetPlaceholder: 'Enter path for new database file...',
    targetDialog: importTarget,
    targetIsFolder: false,
    busyText: 'Importing PyPSA CSV files... This may take a few minutes.',
    startLine: '🚀 Starting PyPSA CSV import:',
    queue: (f) =>
      command('queue_import_csv', { csvDirectory: f.source, dbPath: f.target, networkName: f.name.trim(), ...description(f) }),
  },
  'netcdf-export': {
    direction: 'export',
    title: 'Export to PyPSA NetCDF File',
    line: 'Export a network from the database to a PyPSA NetCDF (.nc) file.',
    targetLabel: 'Output NetCDF File',
    targetPlaceholder: 'Enter path for NetCDF file...',
    targetDialog: (f) => ({
      kind: 'save',
      title: 'Save NetCDF File As',
      defaultPath: f.target || `${f.network?.name || 'network'}.nc`,
      filters: [NETCDF_FILTER],
    }),
    targetIsFolder: false,
    busyText: 'Exporting network to NetCDF file... This may take a few minutes.',
    startLine: '🚀 Starting NetCDF export:',
    queue: (f) => {
      const network = requireNetwork(f);
      return command('queue_export_netcdf', { dbPath: network.dbPath, networkId: network.id, networkName: network.name, outputPath: f.target });
    },
  },
  'csv-export': {
    direction: 'export',
    title: 'Export to PyPSA CSV Files',
    line: 'Export a network from the database to PyPSA CSV files in a directory.',
    targetLabel: 'Output Directory',
    targetPlaceholder: 'Enter directory path for CSV files...',
    targetHint: "CSV files will be created in this directory (will be created if it doesn't exist).",
    targetDialog: (f) => ({ kind: 'folder', title: 'Select Output Directory for CSV Files', defaultPath: f.target || undefined }),
    targetIsFolder: true,
    busyText: 'Exporting network to CSV files... This may take a few minutes.',
    startLine: '🚀 Starting CSV export:',
    queue: (f) => {
      const network = requireNetwork(f);
      return command('queue_export_csv', {
        dbPath: network.dbPath,
        networkId: network.id,
        networkName: network.name,
        outputDirectory: f.target,
      });
    },
  },
};

/** The network name a chosen source suggests: the file's name less ".nc", or the folder's name. */
export function nameFromSource(kind: TransferKind, source: string): string {
  const name = baseName(source.replace(/[/\\]+$/, ''));
  return kind === 'netcdf-import' ? name.replace(/\.nc$/, '') : name;
}

/**
 * The database file an import writes by default: the name and ".db" in the
 * file browser's folder, or else beside the source (a NetCDF file's folder,
 * the CSV folder's parent).
 */
export function defaultImportTarget(name: string, currentPath: string, source: string): string {
  const folder = currentPath !== '' ? currentPath : folderOf(source.replace(/[/\\]+$/, ''));
  return placeIn(folder, `${name}.db`);
}

/** The file or folder an export writes by default: beside the network's database, named after the network. */
export function defaultExportTarget(kind: TransferKind, network: { name: string; dbPath: string }): string {
  const fileName = `${network.name.replace(/[/\\]/g, '_')}${kind === 'netcdf-export' ? '.nc' : '_csv'}`;
  return placeIn(folderOf(network.dbPath), fileName);
}
