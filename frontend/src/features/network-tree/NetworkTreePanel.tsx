// The network tree: every open network with its time axis, summary,
// carriers, scenarios, component groups and GeoJSON layers, and the actions
// on them (make current, solve, rename, scenarios, layers, close).
// Everything shown comes from the network manager, except two per-network
// caches held in the query client: the component counts and the layer lists.
import { useQueries, useQueryClient } from '@tanstack/react-query';
import {
  Box,
  Calendar,
  Database,
  Eye,
  FilePlus,
  FileX,
  FolderTree,
  Layers,
  LayoutList,
  Map as MapIcon,
  Pencil,
  Plus,
  RefreshCw,
  Table,
  Trash2,
  Zap,
  Play,
  GitBranch,
  FileText,
} from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent, type ReactNode } from 'react';
import { command, confirm, errorMessage, type GeoJsonEntry } from '@/bridge';
import {
  ContextMenu,
  ContextMenuContent,
  ContextMenuItem,
  ContextMenuSeparator,
  ContextMenuTrigger,
  IconButton,
  RenameInput,
} from '@/components/ui';
import { dispatchWindowEvent, eventBus } from '@/events';
import { componentCountsQuery, useNetworkManager, type LoadedNetwork } from '@/features/network-manager';
import { GeoJsonImportDialog } from '@/features/transfer-dialogs';
import { announceNetworkChange, queryKeys } from '@/lib/query';
import { ScenarioCreateDialog, ScenarioDeleteDialog, type ScenarioTarget } from './ScenarioDialogs';
import { TreeRow, type TreeAction } from './TreeRow';
import {
  childKey,
  COMPONENT_GROUPS,
  componentColor,
  componentTotal,
  groupKey,
  layerKey,
  scenarioKey,
  solveJobName,
  timeAxisLabel,
} from './treeModel';

/** What the tree asks the layout to show in the table view. */
export interface SelectedComponentGroup {
  type: 'summary' | 'database_table';
  data: [];
  config: { dbPath: string; networkId: number; componentType?: string; activeTab?: string };
}

export interface NetworkTreePanelProps {
  setSelectedComponentGroup?(group: SelectedComponentGroup): void;
  onOpenTable?(): void;
}

/** The longest pause between the two clicks of a double click that the tree takes as one. */
const DOUBLE_CLICK_MS = 1000;

const muted = 'size-4 text-muted-foreground';
const primary = 'size-4 text-primary';

export function NetworkTreePanel({ setSelectedComponentGroup, onOpenTable }: NetworkTreePanelProps) {
  const manager = useNetworkManager();
  const networks = useMemo(() => [...manager.loadedNetworks.values()], [manager.loadedNetworks]);
  const latest = useRef({ manager, networks });
  latest.current = { manager, networks };

  const [expanded, setExpanded] = useState<Set<string>>(() => new Set());
  const [selected, setSelected] = useState<string | null>(null);
  // The row whose name is being edited: a network (by its key) or one of its scenarios.
  const [editing, setEditing] = useState<{ key: string; scenarioId?: number; text: string } | null>(null);
  const [createTarget, setCreateTarget] = useState<string | null>(null);
  const [deleteTarget, setDeleteTarget] = useState<ScenarioTarget | null>(null);
  const [layerTarget, setLayerTarget] = useState<LoadedNetwork | null>(null);

  // The counts and the layer lists, read for every network whose node is
  // expanded, from the network's entry in the query cache: a change
  // announced for the network, a finished job or a refresh reads them again
  // while they are shown. A failure is logged and leaves nothing cached.
  const counts = useQueries({
    queries: networks.map((n) => ({
      ...componentCountsQuery(n.dbPath, n.networkInfo.id),
      enabled: expanded.has(childKey(n.key, 'components')),
      staleTime: Infinity,
    })),
  });
  const queryClient = useQueryClient();
  const layersQuery = useCallback(
    (n: LoadedNetwork) => ({
      queryKey: queryKeys.networkData(n.dbPath, n.networkInfo.id, 'geojson-layers'),
      queryFn: () =>
        command('list_geojson_entries', { dbPath: n.dbPath, networkId: n.networkInfo.id }).catch((error: unknown) => {
          console.error(`❌ Failed to get GeoJSON entries for network ${n.networkInfo.id}:`, error);
          throw error;
        }),
    }),
    [],
  );
  const layers = useQueries({
    queries: networks.map((n) => ({ ...layersQuery(n), enabled: expanded.has(childKey(n.key, 'geojson')), staleTime: Infinity })),
  });

  // A layer added or deleted here: the network's list is read again at
  // once, whether or not its node is open, so its count follows; then the
  // change is announced (the map's layers are read again).
  const rereadLayers = useCallback(
    async (network: LoadedNetwork) => {
      const query = layersQuery(network);
      await queryClient.fetchQuery({ ...query, staleTime: 0 });
      announceNetworkChange({ dbPath: network.dbPath, networkId: network.networkInfo.id }, query.queryKey);
    },
    [layersQuery, queryClient],
  );

  // "Refresh networks": every open network is read again (the query layer
  // answers the event).
  const manualRefresh = useCallback(() => dispatchWindowEvent('manual-refresh-requested'), []);

  // Bus events: a file closed elsewhere closes its networks here.
  useEffect(() => {
    const stops = [
      eventBus.on('network-opened', ({ payload }) => console.log('📂 [NetworkTree] Network opened:', payload.dbPath)),
      eventBus.on('network-closed', ({ payload }) => {
        for (const n of latest.current.networks) if (n.dbPath === payload.dbPath) latest.current.manager.removeNetwork(n.key);
      }),
    ];
    return () => stops.forEach((stop) => stop());
  }, []);

  const toggle = (key: string) => {
    setExpanded((set) => {
      const next = new Set(set);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });
    setSelected(key);
  };

  // A double click on a network row makes it current even when its first
  // click moved the tree (expanding or collapsing the row shifts the rows
  // below): the second click of a double click (the system counts it, by
  // time and place) belongs to the row the first one hit, whatever row now
  // lies under the pointer. The first click's expansion is undone, as two
  // clicks on a row leave it.
  const firstClick = useRef<{ network: LoadedNetwork; at: number } | null>(null);
  const doubleTaken = useRef<number | null>(null);
  const takeDoubleClick = (event: ReactMouseEvent) => {
    const first = firstClick.current;
    firstClick.current = null;
    if (first && event.detail === 2 && event.timeStamp - first.at <= DOUBLE_CLICK_MS) {
      event.stopPropagation();
      doubleTaken.current = event.timeStamp;
      toggle(first.network.key);
      void makeCurrent(first.network);
      return;
    }
    const target = event.target as Element;
    if (target.closest('button, input')) return;
    const key = target.closest('[data-node-key]')?.getAttribute('data-node-key');
    const network = networks.find((n) => n.key === key);
    if (network && event.detail <= 1) firstClick.current = { network, at: event.timeStamp };
  };

  const makeCurrent = async (network: LoadedNetwork) => {
    const entry = latest.current.manager.loadedNetworks.get(network.key);
    if (!entry) {
      console.error('❌ [NetworkTree] No open network', network.key);
      return;
    }
    try {
      await manager.loadNetwork(entry.dbPath, entry.networkInfo);
    } catch (error) {
      alert(`Failed to load network data: ${errorMessage(error)}`);
    }
  };

  const solve = async (network: LoadedNetwork) => {
    const scenario = manager.getCurrentScenario(network.key);
    try {
      const job = await command('queue_solve_network', {
        dbPath: network.dbPath,
        networkId: network.networkInfo.id,
        networkName: solveJobName(network.networkInfo.name, scenario?.name),
        scenarioId: scenario?.id ?? null,
        solverName: 'highs',
      });
      console.log('✅ [NetworkTree] Solve queued:', job);
    } catch (error) {
      alert(`Failed to start solve: ${errorMessage(error)}`);
    }
  };

  const commitRename = async () => {
    if (!editing) return;
    const { key, scenarioId, text } = editing;
    setEditing(null);
    const name = text.trim();
    const network = manager.loadedNetworks.get(key);
    if (!name || !network) return;
    if (scenarioId !== undefined) {
      if (name === network.scenarios.find((s) => s.id === scenarioId)?.name) return;
      try {
        // A null description leaves the stored one as it is.
        await manager.updateScenario(key, scenarioId, name, null);
      } catch (error) {
        alert(`Failed to rename scenario: ${errorMessage(error)}`);
      }
      return;
    }
    try {
      await command('update_network_name', { dbPath: network.dbPath, networkId: network.networkInfo.id, newName: name });
      await manager.refreshNetworkMetadata(key);
    } catch (error) {
      alert(`Failed to rename network: ${errorMessage(error)}`);
    }
  };

  const nameInput = (label: string, width: string) =>
    editing && (
      <RenameInput
        aria-label={label}
        className={`h-6 ${width} px-1 text-xs`}
        value={editing.text}
        onClick={(e) => e.stopPropagation()}
        onDoubleClick={(e) => e.stopPropagation()}
        onChange={(e) => setEditing({ ...editing, text: e.target.value })}
        onCommit={() => void commitRename()}
        onCancel={() => setEditing(null)}
      />
    );

  const pickScenario = (network: LoadedNetwork, scenarioId: number) => {
    if (scenarioId === network.currentScenarioId) return;
    manager.setCurrentScenario(network.key, scenarioId);
    if (network.key === manager.currentNetworkKey)
      dispatchWindowEvent('scenario-changed', { networkKey: network.key, scenarioId, timestamp: Date.now() });
  };

  const deleteLayer = async (network: LoadedNetwork, layer: GeoJsonEntry) => {
    if (!(await confirm(`Are you sure you want to delete the GeoJSON layer "${layer.name}"?`))) return;
    try {
      await command('delete_geojson_entry', { dbPath: network.dbPath, entryId: layer.id });
      await rereadLayers(network);
    } catch {
      alert('Failed to delete GeoJSON layer. Please try again.');
    }
  };

  const openTable = (network: LoadedNetwork, componentType: string) => {
    setSelectedComponentGroup?.({ type: 'database_table', data: [], config: { dbPath: network.dbPath, networkId: network.networkInfo.id, componentType } });
    onOpenTable?.();
  };

  const removeFile = () => {
    for (const n of networks) eventBus.emit('network-closed', { dbPath: n.dbPath });
    manager.clearAllNetworks();
  };

  const rows: ReactNode[] = [];
  networks.forEach((network, index) => {
    const key = network.key;
    const info = network.networkInfo;
    const isCurrent = key === manager.currentNetworkKey;
    const open = expanded.has(key);
    const scenario = manager.getCurrentScenario(key);
    const networkCounts = counts[index]?.data;
    const networkLayers = layers[index]?.data ?? [];
    const lastNetwork = index === networks.length - 1;
    const actions: TreeAction[] = [
      isCurrent
        ? { label: 'Refresh Current Network', icon: <RefreshCw />, onClick: () => void manager.refreshCurrentNetwork() }
        : { label: 'Set as Current Network', icon: <Eye />, onClick: () => void makeCurrent(network) },
      { label: 'Solve Network', icon: <Play />, onClick: () => void solve(network) },
    ];

    const label = editing?.key === key && editing.scenarioId === undefined ? nameInput('Network name', 'w-[150px]') : info.name;

    rows.push(
      <ContextMenu key={key}>
        <ContextMenuTrigger asChild>
          <div>
            <TreeRow
              nodeKey={key}
              level={0}
              label={label}
              sublabel={scenario ? `Scenario: ${scenario.name}` : undefined}
              icon={<Database className={primary} />}
              count={networkCounts ? componentTotal(networkCounts) : undefined}
              hasChildren
              expanded={open}
              selected={isCurrent || selected === key}
              current={isCurrent}
              title={isCurrent ? 'Current network (visible on map)' : 'Double-click to set as current network'}
              actions={actions}
              onClick={() => toggle(key)}
              onDoubleClick={() => void makeCurrent(network)}
            />
          </div>
        </ContextMenuTrigger>
        <ContextMenuContent>
          <ContextMenuItem onSelect={() => setEditing({ key, text: info.name })}>Rename Network</ContextMenuItem>
          <ContextMenuItem
            onSelect={() =>
              dispatchWindowEvent('time-axis-edit-requested', {
                networkKey: key,
                dbPath: network.dbPath,
                networkId: info.id,
                networkName: info.name,
                currentTimeAxis: { start: info.start_time, end: info.end_time, resolution: info.time_resolution },
              })
            }
          >
            Edit Time Axis
          </ContextMenuItem>
          <ContextMenuItem
            onSelect={() =>
              // The layout opens the network's settings dialog, as for the File Operations menu.
              dispatchWindowEvent('network-settings-requested', {
                dbPath: network.dbPath,
                networkId: info.id,
                networkName: info.name,
                scenarioId: manager.getCurrentScenario(key)?.id ?? null,
              })
            }
          >
            Network Settings
          </ContextMenuItem>
          <ContextMenuSeparator />
          <ContextMenuItem
            onSelect={() =>
              void command('show_in_explorer', { filePath: network.dbPath }).catch((error) =>
                alert(`Failed to open file location: ${errorMessage(error)}`),
              )
            }
          >
            Show in Explorer
          </ContextMenuItem>
          <ContextMenuSeparator />
          <ContextMenuItem className="text-destructive" onSelect={() => manager.removeNetwork(key)}>
            Remove from Tree
          </ContextMenuItem>
        </ContextMenuContent>
      </ContextMenu>,
    );
    if (!open) return;

    const continues = [!lastNetwork];
    const child = (
      id: Parameters<typeof childKey>[1],
      props: Omit<Parameters<typeof TreeRow>[0], 'nodeKey' | 'level'>,
      last = false,
    ) => {
      const nodeKey = childKey(key, id);
      rows.push(
        <TreeRow
          key={nodeKey}
          nodeKey={nodeKey}
          level={1}
          selected={selected === nodeKey}
          last={last}
          ancestorsContinue={continues}
          onClick={() => (props.hasChildren ? toggle(nodeKey) : setSelected(nodeKey))}
          {...props}
        />,
      );
      return expanded.has(nodeKey);
    };

    child('time-axis', { label: timeAxisLabel(info.start_time, info.end_time), icon: <Calendar className={muted} /> });
    child('summary', {
      label: 'Summary',
      icon: <LayoutList className={muted} />,
      actions: [
        {
          label: 'Open in Table',
          icon: <Table />,
          onClick: () => {
            if (!isCurrent) void makeCurrent(network);
            setSelectedComponentGroup?.({ type: 'summary', data: [], config: { dbPath: network.dbPath, networkId: info.id, activeTab: 'summary' } });
          },
        },
      ],
    });
    child('carriers', {
      label: 'Carriers',
      icon: <Zap className={muted} />,
      actions: [{ label: 'Open in Table', icon: <Table />, onClick: () => openTable(network, 'CARRIER') }],
    });
    const scenariosOpen = child('scenarios', {
      label: 'Scenarios',
      icon: <GitBranch className={primary} />,
      count: network.scenarios.length,
      hasChildren: network.scenarios.length > 0,
      expanded: expanded.has(childKey(key, 'scenarios')),
      actions: [{ label: 'Create New Scenario', icon: <Plus />, onClick: () => setCreateTarget(key) }],
    });
    if (scenariosOpen) {
      network.scenarios.forEach((s, i) => {
        const nodeKey = scenarioKey(key, s.id);
        rows.push(
          <TreeRow
            key={nodeKey}
            nodeKey={nodeKey}
            level={2}
            label={editing?.key === key && editing.scenarioId === s.id ? nameInput('Scenario name', 'w-[130px]') : s.name}
            icon={<FileText className="size-3.5 text-muted-foreground" />}
            selected={s.id === network.currentScenarioId}
            last={i === network.scenarios.length - 1}
            ancestorsContinue={[!lastNetwork, true]}
            actions={[
              { label: 'Rename Scenario', icon: <Pencil />, onClick: () => setEditing({ key, scenarioId: s.id, text: s.name }) },
              ...(s.is_master
                ? []
                : [{ label: 'Delete Scenario', icon: <Trash2 />, onClick: () => setDeleteTarget({ networkKey: key, scenarioId: s.id, scenarioName: s.name }) }]),
            ]}
            onClick={() => pickScenario(network, s.id)}
          />,
        );
      });
    }
    const componentsOpen = child('components', {
      label: 'Components',
      icon: <Box className={muted} />,
      count: networkCounts ? componentTotal(networkCounts) : undefined,
      hasChildren: true,
      expanded: expanded.has(childKey(key, 'components')),
    });
    if (componentsOpen) {
      COMPONENT_GROUPS.forEach((group, i) => {
        const nodeKey = groupKey(key, group.type);
        rows.push(
          <TreeRow
            key={nodeKey}
            nodeKey={nodeKey}
            level={2}
            label={group.label}
            icon={<span className="inline-block size-3 rounded-full" style={{ background: componentColor(group.type) }} />}
            count={networkCounts?.[group.type]}
            selected={selected === nodeKey}
            last={i === COMPONENT_GROUPS.length - 1}
            ancestorsContinue={[!lastNetwork, true]}
            actions={[{ label: 'Open in Table', icon: <Table />, onClick: () => openTable(network, group.type.toUpperCase()) }]}
            onClick={() => setSelected(nodeKey)}
          />,
        );
      });
    }
    const layersOpen = child(
      'geojson',
      {
        label: 'GeoJSON Layers',
        icon: <Layers className={muted} />,
        count: networkLayers.length,
        hasChildren: true,
        expanded: expanded.has(childKey(key, 'geojson')),
        actions: [{ label: 'Add GeoJSON Layer', icon: <MapIcon />, onClick: () => setLayerTarget(network) }],
      },
      true,
    );
    if (layersOpen) {
      networkLayers.forEach((layer, i) => {
        const nodeKey = layerKey(key, layer.id);
        rows.push(
          <TreeRow
            key={nodeKey}
            nodeKey={nodeKey}
            level={2}
            label={layer.name}
            icon={<FolderTree className="size-3.5 text-muted-foreground" />}
            selected={selected === nodeKey}
            last={i === networkLayers.length - 1}
            ancestorsContinue={[!lastNetwork, false]}
            actions={[{ label: 'Delete GeoJSON Layer', icon: <Trash2 />, onClick: () => void deleteLayer(network, layer) }]}
            onClick={() => setSelected(nodeKey)}
          />,
        );
      });
    }
  });

  return (
    <section data-testid="network-tree" className="flex h-full min-h-0 flex-col bg-background">
      <header className="flex h-10 shrink-0 items-center justify-between border-b bg-muted/50 px-3 py-2 text-[13px] font-medium">
        <span>Networks</span>
        <div className="flex items-center gap-0.5">
          <IconButton label="New file" size={24} onClick={() => dispatchWindowEvent('create-network-requested')}>
            <FilePlus />
          </IconButton>
          <IconButton label="Remove file" size={24} onClick={removeFile}>
            <FileX />
          </IconButton>
          <IconButton label="Refresh networks" size={24} onClick={manualRefresh}>
            <RefreshCw />
          </IconButton>
        </div>
      </header>
      <div
        role="tree"
        aria-label="Networks"
        className="min-h-0 flex-1 select-none overflow-auto py-2"
        onClickCapture={takeDoubleClick}
        onDoubleClickCapture={(event) => {
          if (doubleTaken.current !== null && event.timeStamp - doubleTaken.current <= DOUBLE_CLICK_MS) event.stopPropagation();
        }}
      >
        {networks.length === 0 ? (
          <p className="px-4 py-6 text-center text-[13px] text-muted-foreground">
            Select a .db file from the directory explorer to view networks
          </p>
        ) : (
          rows
        )}
      </div>
      <ScenarioCreateDialog
        networkKey={createTarget}
        onClose={() => setCreateTarget(null)}
        onCreate={(name, description) => manager.createScenario(createTarget as string, name, description ?? '')}
      />
      <ScenarioDeleteDialog
        target={deleteTarget}
        onClose={() => setDeleteTarget(null)}
        onDelete={(t) => manager.deleteScenario(t.networkKey, t.scenarioId)}
      />
      <GeoJsonImportDialog
        isOpen={layerTarget !== null}
        onClose={() => setLayerTarget(null)}
        target={layerTarget && { dbPath: layerTarget.dbPath, networkId: layerTarget.networkInfo.id }}
        onImported={() => layerTarget && void rereadLayers(layerTarget).catch((error) => console.error('❌ Failed to reload GeoJSON layers:', error))}
      />
    </section>
  );
}
