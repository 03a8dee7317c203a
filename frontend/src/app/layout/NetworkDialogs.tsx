// The dialogs that the layout opens on window events: network creation, the
// time-axis change, a network's settings, and the imports and exports.
// Queued transfers and the time-axis change show the job list, where their
// jobs are followed to the end.
import { useCallback, useEffect, useMemo, useState } from 'react';
import type { Id } from '@/bridge';
import { dispatchWindowEvent, networkKey, onWindowEvent, type AvailableNetwork, type NetworkSettingsRequest, type TimeAxisEditRequest } from '@/events';
import { DropdownMenuItem, DropdownMenuSeparator } from '@/components/ui';
import { useCurrentScenario, useNetworkManager } from '@/features/network-manager';
import { CreateNetworkModal, createNetworkFile, NetworkConfigPanel, TimeAxisDialog } from '@/features/network-dialogs';
import {
  ExcelExportDialog,
  ExcelImportDialog,
  QueuedTransferDialog,
  usePathPicker,
  type ExcelTargetNetwork,
  type TransferKind,
} from '@/features/transfer-dialogs';

type Open =
  | { dialog: 'none' }
  | { dialog: 'create' }
  | { dialog: 'time-axis'; data: TimeAxisEditRequest }
  | { dialog: 'settings'; data: NetworkSettingsRequest }
  | { dialog: TransferKind; currentPath: string }
  | { dialog: 'excel-import' }
  | { dialog: 'excel-export' };

const TRANSFER_EVENTS = {
  'netcdf-import-requested': 'netcdf-import',
  'csv-import-requested': 'csv-import',
  'netcdf-export-requested': 'netcdf-export',
  'csv-export-requested': 'csv-export',
} as const;

export function NetworkDialogs({ onShowJobs }: { onShowJobs(): void }) {
  const networks = useNetworkManager();
  const pick = usePathPicker();
  const [open, setOpen] = useState<Open>({ dialog: 'none' });
  const close = useCallback(() => setOpen({ dialog: 'none' }), []);

  useEffect(() => {
    const stops = Object.entries(TRANSFER_EVENTS).map(([event, dialog]) =>
      onWindowEvent(event as keyof typeof TRANSFER_EVENTS, (detail) =>
        setOpen({ dialog, currentPath: (detail as { currentPath?: string } | undefined)?.currentPath ?? '' }),
      ),
    );
    stops.push(onWindowEvent('create-network-requested', () => setOpen({ dialog: 'create' })));
    stops.push(onWindowEvent('time-axis-edit-requested', (data) => data && setOpen({ dialog: 'time-axis', data })));
    stops.push(onWindowEvent('network-settings-requested', (data) => data && setOpen({ dialog: 'settings', data })));
    stops.push(onWindowEvent('excel-import-requested', () => setOpen({ dialog: 'excel-import' })));
    stops.push(onWindowEvent('excel-export-requested', () => setOpen({ dialog: 'excel-export' })));
    return () => stops.forEach((stop) => stop());
  }, []);

  const loaded = useMemo(() => [...networks.loadedNetworks.values()], [networks.loadedNetworks]);
  const openNetworks = useMemo<AvailableNetwork[]>(
    () => loaded.map((n) => ({ id: n.networkInfo.id, name: n.networkInfo.name, dbPath: n.dbPath, dbName: n.dbName })),
    [loaded],
  );
  const excelNetworks = useMemo<ExcelTargetNetwork[]>(
    () =>
      loaded.map((n) => ({
        key: `${n.dbPath}_${n.networkInfo.id}`,
        id: n.networkInfo.id,
        name: n.networkInfo.name,
        dbPath: n.dbPath,
        dbName: n.dbName,
        created_at: n.networkInfo.created_at,
      })),
    [loaded],
  );
  const current = networks.currentNetwork;

  const excelImported = useCallback(
    (networkId: Id | null, dbPath: string) => {
      if (networkId === null) return;
      const key = networkKey(dbPath, networkId);
      if (networks.loadedNetworks.has(key)) void networks.refreshNetwork(key);
      else dispatchWindowEvent('file-selected', { filePath: dbPath });
    },
    [networks],
  );

  return (
    <>
      <CreateNetworkModal
        isOpen={open.dialog === 'create'}
        onClose={close}
        onConfirm={async (config) => {
          const outcome = await createNetworkFile(pick, config);
          if (outcome === 'created') close();
          return outcome;
        }}
      />
      <TimeAxisDialog
        isOpen={open.dialog === 'time-axis'}
        networkData={open.dialog === 'time-axis' ? open.data : null}
        onClose={close}
        onQueued={onShowJobs}
      />
      {open.dialog === 'settings' && (
        <NetworkConfigPanel
          isOpen
          onClose={close}
          dbPath={open.data.dbPath}
          networkId={open.data.networkId}
          networkName={open.data.networkName}
          scenarioId={open.data.scenarioId}
        />
      )}
      {(['netcdf-import', 'csv-import', 'netcdf-export', 'csv-export'] as const).map((kind) => (
        <QueuedTransferDialog
          key={kind}
          kind={kind}
          isOpen={open.dialog === kind}
          onClose={close}
          currentPath={open.dialog === kind ? open.currentPath : ''}
          openNetworks={openNetworks}
          onQueued={onShowJobs}
        />
      ))}
      <ExcelImportDialog
        isOpen={open.dialog === 'excel-import'}
        onClose={close}
        networkId={current?.networkInfo.id ?? 0}
        networks={excelNetworks}
        onComplete={excelImported}
      />
      <ExcelExportDialog
        isOpen={open.dialog === 'excel-export'}
        onClose={close}
        dbPath={current?.dbPath ?? ''}
        networkId={current?.networkInfo.id ?? 0}
        networkName={current?.networkInfo.name ?? ''}
        onComplete={onShowJobs}
      />
    </>
  );
}

/** The File Operations menu's "New Network…" entry. */
export function NewNetworkMenuItem() {
  return <DropdownMenuItem onSelect={() => dispatchWindowEvent('create-network-requested')}>New Network…</DropdownMenuItem>;
}

/**
 * The File Operations menu's entries for the current network: its settings
 * (in the current scenario) and its time axis. Without a network they are
 * disabled.
 */
export function CurrentNetworkMenuItems() {
  const { currentNetwork } = useNetworkManager();
  const scenario = useCurrentScenario();
  const info = currentNetwork?.networkInfo;
  return (
    <>
      <DropdownMenuSeparator />
      <DropdownMenuItem
        disabled={!info}
        onSelect={() =>
          currentNetwork &&
          info &&
          dispatchWindowEvent('network-settings-requested', {
            dbPath: currentNetwork.dbPath,
            networkId: info.id,
            networkName: info.name,
            scenarioId: scenario.current?.id ?? null,
          })
        }
      >
        Network Settings…
      </DropdownMenuItem>
      <DropdownMenuItem
        disabled={!info}
        onSelect={() =>
          currentNetwork &&
          info &&
          dispatchWindowEvent('time-axis-edit-requested', {
            networkKey: currentNetwork.key,
            dbPath: currentNetwork.dbPath,
            networkId: info.id,
            networkName: info.name,
            currentTimeAxis: { start: info.start_time, end: info.end_time, resolution: info.time_resolution },
          })
        }
      >
        Edit Time Axis…
      </DropdownMenuItem>
    </>
  );
}
