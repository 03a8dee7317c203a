// The main layout: the header toolbar, the left, centre, right
// and bottom areas with their tabs in resizable panels, the status bar, the
// keyboard shortcuts, and the dialogs opened through window events.
import { ClipboardList, Eraser, Globe, Layers as LayersIcon, Moon, Palette, Play, Search, Settings, Sun, Terminal, Trash2 } from 'lucide-react';
import { lazy, Suspense, useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { Panel, PanelGroup, PanelResizeHandle } from 'react-resizable-panels';
import type { ComponentType } from '@/bridge';
import type * as MapView from '@/features/map';
import { onWindowEvent } from '@/events';
import { ApiConfigPopover, AssistantPanel, useAssistantKey } from '@/features/assistant';
import { DirectoryWidget } from '@/features/file-browser';
import { JobList, QueueJobManagerProvider, useQueueJobManager } from '@/features/job-queue';
import { LogsViewer, useLogBuffer } from '@/features/logs';
import { useCurrentScenario, useNetworkManager } from '@/features/network-manager';
import { NetworkTreePanel, type SelectedComponentGroup } from '@/features/network-tree';
import { SettingsDialog } from '@/features/settings';
import type { TerminalControls } from '@/features/terminal';
import { PathPickerProvider } from '@/features/transfer-dialogs';
import { DeleteConfirmationDialog } from '@/features/component-deletion';
import { SymbologyModal, useNetworkSymbology } from '@/features/symbology';
import { UpdateBanner } from '@/features/updates';
import { useSelection } from '@/state/selection';
import { IconButton } from '@/components/ui';
import { useTheme } from '@/state/theme';
import { cn, capitalise } from '@/lib/utils';
import { ConnectionBanner } from './ConnectionBanner';
import { HeaderToolbar } from './HeaderToolbar';
import { NetworkDialogs } from './NetworkDialogs';
import { PanelFrame, TabButton } from './PanelFrame';
import { isTypingTarget, matchShortcut } from './shortcuts';
import { StatusBar } from './StatusBar';
import { useOpenDatabase } from './useOpenDatabase';

// The heavy views load with their tabs only (code splitting): MapLibre with
// the map, the chart library with the results, xterm.js with the terminal.
const ResultsPanel = lazy(() => import('@/features/results'));
const ComponentTablesPanel = lazy(() => import('@/features/component-tables'));
const TerminalPanel = lazy(() => import('@/features/terminal'));
// The map, the view the page opens on, is not behind a Suspense boundary:
// React holds back what a boundary reveals for some hundreds of milliseconds
// after showing its fallback, which came on top of the map's first drawing.
// It shows the loading line until its code has run, then the map at once.
let mapView: Promise<typeof MapView> | null = null;
function MapPanel(props: MapView.MapCanvasProps) {
  const [view, setView] = useState<typeof MapView | null>(null);
  useEffect(() => {
    let live = true;
    (mapView ??= import('@/features/map'))
      .then((module) => live && setView(module))
      .catch((error: unknown) => {
        mapView = null;
        console.error('The map could not be loaded:', error);
      });
    return () => {
      live = false;
    };
  }, []);
  return view ? <view.default {...props} /> : <Loading />;
}
// The asset viewer (with the attribute editors) loads when the right area first shows it.
const AssetViewerPanel = lazy(() => import('@/features/asset-viewer').then((m) => ({ default: m.AssetViewerPanel })));

export type CentreTab = 'map' | 'table' | 'results-new' | 'code' | 'notebook';
export type RightTab = 'asset' | 'chat';
export type BottomTab = 'jobs' | 'terminal' | 'logs';
export type MapStyle = 'light' | 'dark' | 'satellite';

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
      <PathPickerProvider>
        <LayoutBody />
        <DeleteConfirmationDialog />
      </PathPickerProvider>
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
  const symbology = useNetworkSymbology(networks.currentNetworkKey);
  const selection = useSelection();
  const [tableComponentType, setTableComponentType] = useState('bus');
  const [settingsOpen, setSettingsOpen] = useState(false);
  const terminalControls = useRef<TerminalControls | null>(null);
  const [logSearchShown, setLogSearchShown] = useState(false);
  const [logSearch, setLogSearch] = useState('');
  const assistantKey = useAssistantKey();
  const [clearing, setClearing] = useState(false);
  // The results view mounts on its first visit, then stays mounted.
  const [resultsVisited, setResultsVisited] = useState(false);
  useEffect(() => {
    if (centreTab === 'results-new') setResultsVisited(true);
  }, [centreTab]);

  // A group chosen in the network tree: the table view opens on its type;
  // an active tab of "results" or "attributes" picks that view.
  const selectTreeGroup = useCallback((group: SelectedComponentGroup) => {
    if (group.config.componentType) setTableComponentType(group.config.componentType.toLowerCase());
    if (group.config.activeTab === 'results') setCentreTab('results-new');
    if (group.config.activeTab === 'attributes') setCentreTab('table');
  }, []);

  const toggleJobs = useCallback(() => {
    if (bottomShown && bottomTab === 'jobs') setBottomShown(false);
    else {
      setBottomTab('jobs');
      setBottomShown(true);
    }
  }, [bottomShown, bottomTab]);

  // Window events that the layout answers.
  useEffect(() => {
    return onWindowEvent('tab-switch-request', (detail) => {
      if (detail?.tabName === 'Notebook') setCentreTab('notebook');
    });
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
            symbologySettings={symbology.settings}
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
            <IconButton label="Settings" onClick={() => setSettingsOpen(true)}>
              <Settings />
            </IconButton>
          </>
        ) : bottomTab === 'terminal' ? (
          <>
            <IconButton label="Clear Terminal" onClick={() => terminalControls.current?.clear()}>
              <Eraser />
            </IconButton>
            <IconButton label="Settings" onClick={() => setSettingsOpen(true)}>
              <Settings />
            </IconButton>
          </>
        ) : bottomTab === 'logs' ? (
          <>
            <IconButton label="Search Logs" active={logSearchShown} onClick={() => setLogSearchShown((v) => !v)}>
              <Search />
            </IconButton>
            <IconButton label="Clear Logs" onClick={logs.clear}>
              <Trash2 />
            </IconButton>
          </>
        ) : null
      }
    >
      {bottomTab === 'jobs' && <JobList />}
      {bottomTab === 'terminal' && (
        <Suspense fallback={<Loading />}>
          <TerminalPanel theme={theme} isActive={bottomShown && bottomTab === 'terminal'} controls={terminalControls} />
        </Suspense>
      )}
      {bottomTab === 'logs' && (
        <LogsViewer
          lines={logs.lines}
          listening={logs.listening}
          theme={theme}
          showSearch={logSearchShown}
          searchText={logSearch}
          onSearchTextChange={setLogSearch}
        />
      )}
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
        onOpenSettings={() => setSettingsOpen(true)}
      />
      <PanelGroup direction="horizontal" className="min-h-0 flex-1">
        {leftShown && (
          <>
            <Panel id="left" order={1} defaultSize={20} minSize={15}>
              <PanelGroup direction="vertical">
                <Panel id="tree" order={1} defaultSize={55} minSize={20}>
                  <div data-testid="left-tree" className="h-full">
                    <NetworkTreePanel
                      setSelectedComponentGroup={selectTreeGroup}
                      onOpenTable={() => setCentreTab('table')}
                    />
                  </div>
                </Panel>
                <ResizeHandle direction="vertical" />
                <Panel id="files" order={2} defaultSize={45} minSize={20}>
                  <div data-testid="left-files" className="h-full">
                    <DirectoryWidget />
                  </div>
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
                actions={
                  rightTab === 'chat' ? (
                    <>
                      <ApiConfigPopover settings={assistantKey} />
                      <IconButton label="Assistant Settings" onClick={() => setSettingsOpen(true)}>
                        <Settings />
                      </IconButton>
                    </>
                  ) : null
                }
              >
                {rightTab === 'asset' ? (
                  <Suspense fallback={<Loading />}>
                    <AssetViewerPanel />
                  </Suspense>
                ) : (
                  <Suspense fallback={<Loading />}>
                    <AssistantPanel
                      networkData={
                        networks.currentNetwork?.mapData ? { [networks.currentNetwork.key]: networks.currentNetwork.mapData } : {}
                      }
                      visibleNetworks={networks.currentNetwork?.mapData ? [networks.currentNetwork.key] : []}
                      apiKey={assistantKey.apiKey}
                      provider={assistantKey.provider}
                    />
                  </Suspense>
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

      <SettingsDialog open={settingsOpen} onOpenChange={setSettingsOpen} />
      <NetworkDialogs
        onShowJobs={() => {
          setBottomTab('jobs');
          setBottomShown(true);
        }}
      />

    </div>
  );
}

