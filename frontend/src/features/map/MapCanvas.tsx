// The map tab: the current network on a base map, its GeoJSON layers, the
// symbology pass and legend, and the editing of the network's geography
// through the context menu (add, edit, move, copy, delete, plot).
//
// Base map: with the user's MapTiler key, the tile service's style; without a
// key, or when that style fails to load, the built-in offline style. With no
// key no request ever goes to the tile service. The network is drawn once
// whichever style has loaded.
import 'maplibre-gl/dist/maplibre-gl.css';
import { CloudOff, Layers } from 'lucide-react';
import { lazy, Suspense, useEffect, useState } from 'react';
import { Button, DialogContent } from '@/components/ui';
import { useCurrentScenario, useNetworkManager } from '@/features/network-manager';
import {
  DEFAULT_VISIBILITY,
  type LayerVisibility,
  type SymbologySettings,
  type VisibilityKey,
} from '@/features/symbology';
import { deleteComponentWithConfirmation, fetchComponentForCopy } from './editing';
import { MapContextMenu, MapTilerKeyDialog, type AddKind } from './MapDialogs';
import type { MapAsset } from './MapLayerManager';
import { MapLegend } from './MapLegend';
import { recordMapFigures } from './mapFigures';
import { useGeoJsonOnMap } from './useGeoJsonOnMap';
import { useMapTileKey } from './useMapTileKey';
import { useStyleKey } from './useStyleKey';
import { useMapInstance } from './useMapInstance';
import { useNetworkDrawing } from './useNetworkDrawing';
import { asPosition, usePointerEditing } from './usePointerEditing';
import { useSymbologyPass } from './useSymbologyPass';
import type { MapStyleKey } from './styles';

// What the map opens only on the user's asking (the component form, the
// climate dialog, the popup with its chart) loads then: kept out of the map's
// own code, which the page reads and runs before the map's first frame.
const ComponentForm = lazy(() => import('@/features/component-form').then((m) => ({ default: m.ComponentForm })));
const ClimateDataDialog = lazy(() => import('@/features/timeseries-editor').then((m) => ({ default: m.ClimateDataDialog })));
const ComponentPopup = lazy(() => import('./ComponentPopup').then((m) => ({ default: m.ComponentPopup })));

export interface MapCanvasProps {
  theme?: 'light' | 'dark';
  isLayersOpen?: boolean;
  currentMapStyle?: MapStyleKey;
  onStyleChange?(style: MapStyleKey): void;
  onAssetClick?(asset: MapAsset): void;
  onEnsureRightPanelOpen?(): void;
  symbologySettings?: SymbologySettings;
  layerVisibility?: LayerVisibility;
  onToggleLayer?(key: VisibilityKey): void;
}


export function MapCanvas(props: MapCanvasProps) {
  const { theme = 'light', isLayersOpen = false, currentMapStyle, onStyleChange } = props;
  const networks = useNetworkManager();
  const scenario = useCurrentScenario();
  const current = networks.currentNetwork;
  const mapData = current?.mapData ?? null;
  const dbPath = current?.dbPath ?? null;
  const networkId = current?.networkInfo.id ?? null;
  const scenarioId = scenario.current?.id ?? null;
  const isMaster = scenario.current === null || scenario.isMaster;

  const [ownVisibility, setOwnVisibility] = useState<LayerVisibility>(DEFAULT_VISIBILITY);
  const visibility = props.layerVisibility ?? ownVisibility;
  const onToggleLayer = props.onToggleLayer ?? ((key: VisibilityKey) => setOwnVisibility((v) => ({ ...v, [key]: !v[key] })));

  const { apiKey, keyRead, keyPrompt, setKeyPrompt, saveKey } = useMapTileKey();
  const styleKey = useStyleKey(theme, currentMapStyle, onStyleChange);

  // --- the map ----------------------------------------------------------------
  const [offlineNoteOpen, setOfflineNoteOpen] = useState(false);
  const { containerRef, mapRef, mapGeneration, offline } = useMapInstance({
    apiKey,
    keyRead,
    styleKey,
    // What was drawn on a map that goes goes with it.
    onGone: () => {
      managerRef.current?.removeEventListeners();
      managerRef.current = null;
      forget();
    },
    // The plot card closes when the map is moved or clicked (a click on
    // the card itself never reaches the map).
    onMoved: () => setPopup(null),
  });

  // --- drawing the network ----------------------------------------------------
  const { drawnRef, onMap, trigger, setTrigger, forget } = useNetworkDrawing({
    mapRef,
    mapGeneration,
    mapData,
    transitioning: networks.isTransitioning,
    symbologySettings: props.symbologySettings,
    visibility,
    onDrawn: () => managerRef.current?.setupEventListeners(),
  });

  // --- pointer handlers ---------------------------------------------------------
  const { managerRef, menu, setMenu, clickPoint, popup, setPopup, popupUsed, form, setForm, climateAt, setClimateAt, copyMode, moveMode, setPlacing, edited } =
    usePointerEditing({
      mapRef,
      drawnRef,
      mapGeneration,
      mapData,
      dbPath,
      networkId,
      onAssetClick: props.onAssetClick,
      onEnsureRightPanelOpen: props.onEnsureRightPanelOpen,
    });

  // --- layer visibility and symbology ---------------------------------------------
  const applyingShown = useSymbologyPass({
    mapRef,
    drawnRef,
    mapData,
    onMap,
    networkId,
    dbPath,
    scenarioId,
    settings: props.symbologySettings,
    visibility,
    trigger,
    setTrigger,
  });

  // --- GeoJSON layers ------------------------------------------------------------
  useGeoJsonOnMap(mapRef, mapGeneration, dbPath, networkId, visibility.geojson !== false);

  // Figures for the benchmarks and end-to-end tests: what is drawn.
  useEffect(() => {
    recordMapFigures({ map: mapRef.current, onMap, offline, styleKey });
  }, [onMap, offline, styleKey, mapGeneration, mapRef]);

  return (
    <div className="absolute inset-0" data-testid="map-canvas" onContextMenu={(e) => e.preventDefault()}>
      <div ref={containerRef} className="h-full w-full" data-testid="map-container" data-network-on-map={onMap ?? ''} />
      {!keyRead && (
        <div className="absolute inset-0 flex flex-col items-center justify-center gap-2 text-muted-foreground">
          <Layers className="h-12 w-12" />
          <div>Loading Map Configuration...</div>
          <div className="text-xs">Setting up MapTiler integration</div>
        </div>
      )}
      {applyingShown && (
        <div className="absolute left-3 top-3 z-10 rounded-md bg-background/80 px-2 py-1 text-xs shadow">Applying symbology...</div>
      )}
      {offline && keyRead && (
        // An icon in the corner, inside the margin the network is fitted
        // with, so it keeps clear of the network; the note opens from it.
        <div className="absolute bottom-2 right-2 z-10 flex flex-row-reverse items-center gap-2 rounded-md bg-background/80 text-xs text-muted-foreground shadow" data-testid="offline-note">
          <button
            type="button"
            aria-label="Offline base map"
            title="Offline base map"
            aria-expanded={offlineNoteOpen}
            className="flex h-7 w-7 items-center justify-center"
            onClick={() => setOfflineNoteOpen((open) => !open)}
          >
            <CloudOff className="h-4 w-4" />
          </button>
          {offlineNoteOpen && (
            <span className="flex items-center gap-2 pl-2">
              Offline base map
              <Button size="sm" variant="link" className="h-auto p-0 text-xs" onClick={() => setKeyPrompt(true)}>
                Add a MapTiler key
              </Button>
            </span>
          )}
        </div>
      )}
      {isLayersOpen && (
        <div className="absolute right-3 top-3 z-10">
          <MapLegend symbologySettings={props.symbologySettings ?? null} networkData={mapData} layerVisibility={visibility} onToggleLayer={onToggleLayer} />
        </div>
      )}
      {popupUsed.current && (
        <Suspense fallback={null}>
          <ComponentPopup asset={popup} visible={popup !== null} dbPath={dbPath} scenarioId={scenarioId} />
        </Suspense>
      )}
      {menu && (
        <MapContextMenu
          position={menu.position}
          asset={menu.asset}
          isMaster={isMaster}
          onClose={() => setMenu(null)}
          onAdd={(kind) => setForm({ kind, position: asPosition(clickPoint.current) })}
          onClimate={() => setClimateAt(clickPoint.current)}
          onPlot={(asset) => managerRef.current?.handlePlotAsset(asset)}
          onEdit={(asset) =>
            setForm({ kind: asset.component_type.toLowerCase() as AddKind, position: asPosition(clickPoint.current), existingId: asset.id })
          }
          onMove={(asset) => {
            if (!dbPath || networkId === null) return console.error('❌ Cannot move: missing asset, dbPath, or networkId');
            moveMode.current = { id: asset.id, name: asset.name, type: asset.component_type.toLowerCase() };
            setPlacing(true);
          }}
          onCopy={(asset) => {
            if (!dbPath || networkId === null) return console.error('❌ Cannot copy: missing asset, dbPath, or networkId');
            fetchComponentForCopy(asset.id, dbPath)
              .then((source) => {
                if (!source.component_type) return console.error('❌ Cannot copy: component_type is null or undefined');
                copyMode.current = { source, type: source.component_type.toLowerCase() };
                setPlacing(true);
              })
              .catch((error) => console.error('❌ Failed to fetch the component to copy:', error));
          }}
          onDelete={(asset) => {
            if (!dbPath) return;
            void deleteComponentWithConfirmation(asset.id, asset.name, asset.component_type, dbPath).then((result) => {
              setPopup(null);
              if (result.success) edited();
              else if (result.message !== 'Deletion cancelled by user') window.alert(`Failed to delete component: ${result.message}`);
            });
          }}
        />
      )}
      <Suspense fallback={null}>
        {form && dbPath && networkId !== null && (
          <ComponentForm
            isOpen
            componentType={form.kind}
            dbPath={dbPath}
            networkId={networkId}
            position={form.position}
            copyFromData={form.copyData ?? null}
            existingComponentId={form.existingId ?? null}
            onSubmit={edited}
            onClose={() => setForm(null)}
          />
        )}
        {climateAt && (
          <ClimateDataDialog isOpen latitude={climateAt.latitude} longitude={climateAt.longitude} onClose={() => setClimateAt(null)} />
        )}
      </Suspense>
      {keyPrompt && (
        <>
          <div className="fixed inset-0 z-50 bg-black/80" onClick={() => setKeyPrompt(false)} />
          <DialogContent>
            <MapTilerKeyDialog onSave={saveKey} onClose={() => setKeyPrompt(false)} />
          </DialogContent>
        </>
      )}
    </div>
  );
}


export default MapCanvas;
