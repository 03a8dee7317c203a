// The main layout: the header toolbar, the left, centre, right
// and bottom areas with their tabs in resizable panels, the status bar, the
// keyboard shortcuts, and the dialogs opened through window events.
import { ClipboardList, Globe, Layers as LayersIcon, Moon, Palette, Play, Settings, Sun, Terminal, Trash2 } from 'lucide-react';
import { lazy, Suspense, useCallback, useEffect, useState, type ReactNode } from 'react';
import { Panel, PanelGroup, PanelResizeHandle } from 'react-resizable-panels';
import type { ComponentType } from '@/bridge';
import { onWindowEvent, type WindowEventName } from '@/events';
import { AssistantPanel } from '@/features/assistant';
import { FileBrowserPanel } from '@/features/file-browser';
import { JobList, QueueJobManagerProvider, useQueueJobManager } from '@/features/job-queue';
import { LogsPanel, useLogBuffer } from '@/features/logs';
import { useCurrentScenario, useNetworkManager } from '@/features/network-manager';
import { NetworkTreePanel } from '@/features/network-tree';
import { SymbologyModal, useNetworkSymbology } from '@/features/symbology';
import { UpdateBanner } from '@/features/updates';
import { useSelection } from '@/state/selection';
import { Button, Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle, IconButton } from '@/components/ui';
import { useTheme } from '@/state/theme';
import { cn, capitalise } from '@/lib/utils';
import { ConnectionBanner } from './ConnectionBanner';
import { HeaderToolbar } from './HeaderToolbar';
import { PanelFrame, TabButton } from './PanelFrame';
import { isTypingTarget, matchShortcut } from './shortcuts';
import { StatusBar } from './StatusBar';
import { useOpenDatabase } from './useOpenDatabase';

// The heavy views load with their tabs only (code splitting): MapLibre with
// the map, the chart library with the results, xterm.js with the terminal.
const MapPanel = lazy(() => import('@/features/map'));
const ResultsPanel = lazy(() => import('@/features/results'));
const ComponentTablesPanel = lazy(() => import('@/features/component-tables'));
const TerminalPanel = lazy(() => import('@/features/terminal'));
// The asset viewer (with the attribute editors) loads when the right area first shows it.
const AssetViewerPanel = lazy(() => import('@/features/asset-viewer').then((m) => ({ default: m.AssetViewerPanel })));

export type CentreTab = 'map' | 'table' | 'results-new' | 'code' | 'notebook';
export type RightTab = 'asset' | 'chat';
export type BottomTab = 'jobs' | 'terminal' | 'logs';
export type MapStyle = 'light' | 'dark' | 'satellite';

/** A dialog not built yet, opened by its window event. */
interface PendingDialog {
  title: string;
  text: string;
}

const PENDING_DIALOGS: Partial<Record<WindowEventName, PendingDialog>> = {
  'netcdf-import-requested': { title: 'Import PyPSA NetCDF', text: 'Imports a PyPSA NetCDF file into a new network database, as a backend job.' },
  'csv-import-requested': { title: 'Import CSV Folder', text: 'Imports a PyPSA CSV folder into a new network database, as a backend job.' },
  'excel-import-requested': { title: 'Import Excel Workbook', text: 'Imports a workbook into the current network or a new one.' },
  'netcdf-export-requested': { title: 'Export PyPSA NetCDF', text: 'Exports an open network to a PyPSA NetCDF file, as a backend job.' },
  'csv-export-requested': { title: 'Export CSV Folder', text: 'Exports an open network to a PyPSA CSV folder, as a backend job.' },
  'excel-export-requested': { title: 'Export Excel Workbook', text: 'Exports the current network to a workbook.' },
  'create-network-requested': { title: 'Create Network', text: 'Creates a new network database file with its time axis and default carriers.' },
  'time-axis-edit-requested': { title: 'Change Time Axis', text: "Copies a network onto a new time axis, as a backend job." },
};

const SETTINGS_DIALOG: PendingDialog = {
  title: 'Settings',
  text: 'Map key, default solver, auto-save, outside data services and updates.',
};

function Loading() {
  return <div className="p-4 text-sm text-muted-foreground">Loading…</div>;
}

function ResizeHandle({ direction }: { direction: 'horizontal' | 'vertical' }) {
  return (
    <PanelResizeHandle
      className={cn(
        'relative bg-border transition-colors data-[resize-handle-state=hover]:bg-primary/60 data-[resize-handle-state=drag]:bg-primary',
        direction === 'horizontal'
          ? 'w-px data-[resize-handle-state=drag]:w-[3px] data-[resize-handle-state=hover]:w-[3px]'
          : 'h-px data-[resize-handle-state=drag]:h-[3px] data-[resize-handle-state=hover]:h-[3px]',
      )}
    />
  );
}

export function MainLayout() {
  return (
    <QueueJobManagerProvider>
      <LayoutBody />
    </QueueJobManagerProvider>
  );
}

function LayoutBody() {
  const { theme, toggleTheme } = useTheme();
  const networks = useNetworkManager();
  const scenario = useCurrentScenario();
  const queue = useQueueJobManager();
  const logs = useLogBuffer();
  const openDatabase = useOpenDatabase();

  const [leftShown, setLeftShown] = useState(true);
  const [rightShown, setRightShown] = useState(false);
  const [bottomShown, setBottomShown] = useState(false);
  const [centreTab, setCentreTab] = useState<CentreTab>('map');
  const [rightTab, setRightTab] = useState<RightTab>('asset');
  const [bottomTab, setBottomTab] = useState<BottomTab>('jobs');
  const [mapStyle, setMapStyle] = useState<MapStyle>('light');
  const [layersOpen, setLayersOpen] = useState(false);
  const [symbologyOpen, setSymbologyOpen] = useState(false);
  const [mapRefreshKey, setMapRefreshKey] = useState(0);
  const symbology = useNetworkSymbology(networks.currentNetworkKey);
  const selection = useSelection();
  const [tableComponentType, setTableComponentType] = useState('bus');
  const [, setTreeRefresh] = useState(0);
  const [pendingDialog, setPendingDialog] = useState<PendingDialog | null>(null);
  const [clearing, setClearing] = useState(false);
  // The results view mounts on its first visit, then stays mounted.
  const [resultsVisited, setResultsVisited] = useState(false);
  useEffect(() => {
    if (centreTab === 'results-new') setResultsVisited(true);
  }, [centreTab]);

  const toggleJobs = useCallback(() => {
    if (bottomShown && bottomTab === 'jobs') setBottomShown(false);
    else {
      setBottomTab('jobs');
      setBottomShown(true);
    }
  }, [bottomShown, bottomTab]);

  // Window events that the layout answers.
  useEffect(() => {
    const stops = Object.entries(PENDING_DIALOGS).map(([name, dialog]) =>
      onWindowEvent(name as WindowEventName, () => setPendingDialog(dialog)),
    );
    stops.push(onWindowEvent('manual-refresh-requested', () => setTreeRefresh((n) => n + 1)));
    stops.push(
      onWindowEvent('tab-switch-request', (detail) => {
        if (detail?.tabName === 'Notebook') setCentreTab('notebook');
      }),
    );
    return () => stops.forEach((stop) => stop());
  }, []);

  // Keyboard shortcuts.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = matchShortcut(event);
      if (!action) return;
      if (isTypingTarget(event.target) && !(event.ctrlKey || event.metaKey)) return;
      event.preventDefault();
      switch (action) {
        case 'open-database':
          void openDatabase();
          break;
        case 'toggle-left':
          setLeftShown((v) => !v);
          break;
        case 'toggle-bottom':
          setBottomShown((v) => !v);
          break;
        case 'toggle-right':
          setRightShown((v) => !v);
          break;
        case 'toggle-theme':
          toggleTheme();
          break;
        case 'tab-map':
          setCentreTab('map');
          break;
        case 'tab-table':
          setCentreTab('table');
          break;
        case 'tab-results':
          setCentreTab('results-new');
          break;
        case 'next-scenario':
          scenario.step(1);
          break;
        case 'previous-scenario':
          scenario.step(-1);
          break;
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [openDatabase, toggleTheme, scenario]);

  const jobs = queue.getAllJobs();
  const finished = jobs.filter((j) => j.status === 'completed' || j.status === 'failed').length;

  const centreTabs: Array<{ id: CentreTab; label: string; aria?: string; disabled?: boolean }> = [
    { id: 'map', label: 'Map' },
    { id: 'table', label: 'Table' },
    { id: 'results-new', label: 'Results', aria: 'Results (New)' },
    { id: 'code', label: 'Code', aria: 'Code (Coming Soon)', disabled: true },
    { id: 'notebook', label: 'Notebook', aria: 'Notebook (Coming Soon)', disabled: true },
  ];

  const centreActions: ReactNode =
    centreTab === 'map' ? (
      <>
        <IconButton
          label={`Map Style: ${capitalise(mapStyle)}`}
          onClick={() => setMapStyle((s) => (s === 'satellite' ? (theme === 'dark' ? 'dark' : 'light') : 'satellite'))}
        >
          {mapStyle === 'light' ? <Sun /> : mapStyle === 'dark' ? <Moon /> : <Globe />}
        </IconButton>
        <IconButton label="Map Symbology" onClick={() => setSymbologyOpen(true)}>
          <Palette />
        </IconButton>
        <IconButton label="Layers" active={layersOpen} onClick={() => setLayersOpen((v) => !v)}>
          <LayersIcon />
        </IconButton>
      </>
    ) : null;

  const centre = (
    <PanelFrame
      testId="centre-panel"
      title={
        <div role="tablist" aria-label="Views" className="flex items-center gap-1">
          {centreTabs.map((tab) => (
            <TabButton
              key={tab.id}
              active={centreTab === tab.id}
              disabled={tab.disabled}
              aria-label={tab.aria}
              onClick={() => !tab.disabled && setCentreTab(tab.id)}
            >
              {tab.label}
            </TabButton>
          ))}
        </div>
      }
      actions={centreActions}
    >
      <Suspense fallback={<Loading />}>
        {/* Map and results stay mounted (hidden) so switching keeps their state. */}
        <div className={cn('h-full', centreTab !== 'map' && 'hidden')}>
          <MapPanel
            theme={theme}
            isLayersOpen={layersOpen}
            currentMapStyle={mapStyle}
            onStyleChange={setMapStyle}
            onAssetClick={(asset) =>
              networks.currentNetworkKey &&
              selection.select({
                id: asset.id,
                name: asset.name,
                component_type: asset.component_type as ComponentType,
                networkKey: networks.currentNetworkKey,
              })
            }
            onEnsureRightPanelOpen={() => {
              setRightTab('asset');
              setRightShown(true);
            }}
            onNetworkUpdate={async () => {
              await networks.refreshCurrentNetwork();
              setMapRefreshKey((k) => k + 1);
            }}
            symbologySettings={symbology.settings}
            refreshKey={mapRefreshKey}
            layerVisibility={symbology.visibility}
            onToggleLayer={symbology.toggleLayer}
          />
        </div>
        <div className={cn('h-full', centreTab !== 'results-new' && 'hidden')}>
          {(centreTab === 'results-new' || resultsVisited) && <ResultsPanel isActive={centreTab === 'results-new'} />}
        </div>
        {centreTab === 'table' && <ComponentTablesPanel componentType={tableComponentType} onComponentTypeChange={setTableComponentType} />}
      </Suspense>
    </PanelFrame>
  );

  const bottom = (
    <PanelFrame
      testId="bottom-panel"
      title={
        <div role="tablist" aria-label="Bottom panel" className="flex items-center">
          <TabButton look="underline" active={bottomTab === 'jobs'} onClick={() => setBottomTab('jobs')}>
            <Play /> Jobs
          </TabButton>
          <TabButton look="underline" active={bottomTab === 'terminal'} onClick={() => setBottomTab('terminal')}>
            <Terminal /> Terminal
          </TabButton>
          <TabButton look="underline" active={bottomTab === 'logs'} onClick={() => setBottomTab('logs')}>
            <ClipboardList /> Logs
          </TabButton>
        </div>
      }
      actions={
        bottomTab === 'jobs' ? (
          <>
            {jobs.length > 0 && (
              <span data-testid="job-counts" className="font-mono text-[11px] text-muted-foreground">
                {jobs.length} {jobs.length === 1 ? 'job' : 'jobs'} • {finished} completed
              </span>
            )}
            <IconButton
              label={finished === 0 ? 'No completed jobs to clear' : 'Clear Completed Jobs'}
              disabled={finished === 0 || clearing}
              onClick={() => {
                setClearing(true);
                void queue
                  .clearAllCompletedJobs()
                  .then((ok) => ok || console.error('Failed to clear completed jobs'))
                  .finally(() => setClearing(false));
              }}
            >
              <Trash2 />
            </IconButton>
            <IconButton label="Settings">
              <Settings />
            </IconButton>
          </>
        ) : bottomTab === 'logs' ? (
          <IconButton label="Clear Logs" onClick={logs.clear}>
            <Trash2 />
          </IconButton>
        ) : null
      }
    >
      {bottomTab === 'jobs' && <JobList />}
      {bottomTab === 'terminal' && (
        <Suspense fallback={<Loading />}>
          <TerminalPanel />
        </Suspense>
      )}
      {bottomTab === 'logs' && <LogsPanel lines={logs.lines} />}
    </PanelFrame>
  );

  return (
    <div data-testid="main-layout" className="flex h-screen flex-col bg-background text-foreground">
      <ConnectionBanner />
      <UpdateBanner />
      <HeaderToolbar
        leftShown={leftShown}
        rightShown={rightShown}
        bottomShown={bottomShown}
        onToggleLeft={() => setLeftShown((v) => !v)}
        onToggleRight={() => setRightShown((v) => !v)}
        onToggleBottom={() => setBottomShown((v) => !v)}
        onOpenDatabase={() => void openDatabase()}
        onOpenSettings={() => setPendingDialog(SETTINGS_DIALOG)}
      />
      <PanelGroup direction="horizontal" className="min-h-0 flex-1">
        {leftShown && (
          <>
            <Panel id="left" order={1} defaultSize={20} minSize={15}>
              <PanelGroup direction="vertical">
                <Panel id="tree" order={1} defaultSize={55} minSize={20}>
                  <PanelFrame testId="left-tree" title={<span className="px-1 text-[13px] font-semibold">Networks</span>}>
                    <NetworkTreePanel />
                  </PanelFrame>
                </Panel>
                <ResizeHandle direction="vertical" />
                <Panel id="files" order={2} defaultSize={45} minSize={20}>
                  <PanelFrame testId="left-files" title={<span className="px-1 text-[13px] font-semibold">Files</span>}>
                    <FileBrowserPanel onOpenDatabase={() => void openDatabase()} />
                  </PanelFrame>
                </Panel>
              </PanelGroup>
            </Panel>
            <ResizeHandle direction="horizontal" />
          </>
        )}
        <Panel id="centre" order={2} minSize={30}>
          <PanelGroup direction="vertical">
            <Panel id="centre-main" order={1} defaultSize={bottomShown ? 70 : 100} minSize={30}>
              {centre}
            </Panel>
            {bottomShown && (
              <>
                <ResizeHandle direction="vertical" />
                <Panel id="bottom" order={2} defaultSize={30} minSize={15}>
                  {bottom}
                </Panel>
              </>
            )}
          </PanelGroup>
        </Panel>
        {rightShown && (
          <>
            <ResizeHandle direction="horizontal" />
            <Panel id="right" order={3} defaultSize={20} minSize={15}>
              <PanelFrame
                testId="right-panel"
                title={
                  <div role="tablist" aria-label="Right panel" className="flex items-center gap-1">
                    <TabButton active={rightTab === 'asset'} onClick={() => setRightTab('asset')}>
                      Asset
                    </TabButton>
                    <TabButton active={rightTab === 'chat'} onClick={() => setRightTab('chat')}>
                      Chat
                    </TabButton>
                  </div>
                }
              >
                {rightTab === 'asset' ? (
                  <Suspense fallback={<Loading />}>
                    <AssetViewerPanel />
                  </Suspense>
                ) : (
                  <AssistantPanel />
                )}
              </PanelFrame>
            </Panel>
          </>
        )}
      </PanelGroup>
      <StatusBar jobsShown={bottomShown && bottomTab === 'jobs'} onToggleJobs={toggleJobs} />

      {symbologyOpen && (
        <Suspense fallback={null}>
        <SymbologyModal
          isOpen={symbologyOpen && networks.currentNetworkKey !== null}
          onClose={() => setSymbologyOpen(false)}
          onSave={symbology.saveSettings}
          initialSettings={symbology.settings}
          onVisibilityChange={symbology.mergeVisibility}
        />
        </Suspense>
      )}

      <Dialog open={pendingDialog !== null} onOpenChange={(open) => !open && setPendingDialog(null)}>
        {pendingDialog && (
          <DialogContent data-testid="pending-dialog">
            <DialogHeader>
              <DialogTitle>{pendingDialog.title}</DialogTitle>
            </DialogHeader>
            <p className="text-sm text-muted-foreground">
              {pendingDialog.text} This dialog is not built yet in this version.
            </p>
            <DialogFooter>
              <Button variant="outline" onClick={() => setPendingDialog(null)}>
                Close
              </Button>
            </DialogFooter>
          </DialogContent>
        )}
      </Dialog>
    </div>
  );
}

