// The pointer on the map: the layer manager's handlers on the network's
// layers (hover lines, clicks, the context menu), the modes of placing a copy
// or moving a component (a dot for a cursor, ended by Escape or the placing
// click), and what they open: the context menu, the plot card, the component
// form and the climate dialog. An edit announces the network's change.
import type { Map as MapLibreMap } from 'maplibre-gl';
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { command } from '@/bridge';
import type { Position } from '@/features/component-form';
import type { NetworkMapData } from '@/features/network-manager';
import { announceNetworkChange } from '@/lib/query';
import { generateCopyName, getExistingComponentNames, prepareCopyData, setDeleteConfirmationOpenHook, type CopySource } from './editing';
import { hideHoverConnections, hoverConnections, showHoverConnections } from './layers';
import type { AddKind } from './MapDialogs';
import { MapLayerManager, type MapAsset, type MapLayerCallbacks, type MapPoint } from './MapLayerManager';
import type { Drawn } from './useNetworkDrawing';

const DOT_CURSOR =
  "url(\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='12' height='12'%3E%3Ccircle cx='6' cy='6' r='5' fill='rgba(100,100,100,0.8)' stroke='rgba(255,255,255,0.5)' stroke-width='1'/%3E%3C/svg%3E\") 6 6, crosshair";

export function asPosition(point: MapPoint | null): Position | null {
  return point ? { lat: point.latitude, lng: point.longitude } : null;
}

interface PointerEditingInputs {
  mapRef: RefObject<MapLibreMap | null>;
  drawnRef: RefObject<Drawn | null>;
  mapGeneration: number;
  mapData: NetworkMapData | null;
  dbPath: string | null;
  networkId: number | null;
  onAssetClick?(asset: MapAsset): void;
  onEnsureRightPanelOpen?(): void;
}

export function usePointerEditing({ mapRef, drawnRef, mapGeneration, mapData, dbPath, networkId, onAssetClick, onEnsureRightPanelOpen }: PointerEditingInputs) {
  const managerRef = useRef<MapLayerManager | null>(null);
  const [menu, setMenu] = useState<{ position: { x: number; y: number }; asset: MapAsset | null } | null>(null);
  const clickPoint = useRef<MapPoint | null>(null);
  const [popup, setPopup] = useState<MapAsset | null>(null);
  // The popup, once loaded for its first showing, stays mounted (hidden) as before.
  const popupUsed = useRef(false);
  if (popup) popupUsed.current = true;
  // What the component form is open for: a kind at a point (add), a placed
  // copy (its copy data), or an existing component (edit).
  const [form, setForm] = useState<{
    kind: AddKind;
    position: Position | null;
    copyData?: Record<string, unknown> | null;
    existingId?: number | null;
  } | null>(null);
  // The point whose climate data the climate dialog shows.
  const [climateAt, setClimateAt] = useState<MapPoint | null>(null);
  const copyMode = useRef<{ source: CopySource; type: string } | null>(null);
  const moveMode = useRef<{ id: number; name: string; type: string } | null>(null);
  const [placing, setPlacing] = useState(false);

  // An edit on the map changes the network's components: announced as every
  // view announces its changes, so that the tree counts them again, the
  // tables read them anew and the map is drawn from the network read again.
  const edited = useCallback(() => {
    if (dbPath && networkId !== null) announceNetworkChange({ dbPath, networkId });
  }, [dbPath, networkId]);

  const endModes = useCallback(() => {
    copyMode.current = null;
    moveMode.current = null;
    setPlacing(false);
  }, []);

  const callbacks = useMemo<MapLayerCallbacks>(
    () => ({
      onAssetClick: onAssetClick,
      onEnsureRightPanelOpen: onEnsureRightPanelOpen,
      openContextMenu(position, asset, clicked) {
        if (clicked) clickPoint.current = clicked;
        setMenu({ position, asset });
      },
      createHoverConnections(componentId) {
        const map = mapRef.current;
        const drawn = drawnRef.current;
        if (map && drawn) showHoverConnections(map, hoverConnections(drawn.data, componentId));
      },
      hideHoverConnections() {
        if (mapRef.current) hideHoverConnections(mapRef.current);
      },
      onCopyPlacement(point) {
        const mode = copyMode.current;
        if (!mode || !dbPath || networkId === null) return;
        endModes();
        void (async () => {
          try {
            const names = await getExistingComponentNames(dbPath, networkId, mode.type);
            const name = generateCopyName(mode.source.name, names);
            setForm({ kind: mode.type as AddKind, position: asPosition(point), copyData: prepareCopyData(mode.source, name, point) });
          } catch (error) {
            console.error('❌ Failed to prepare copy placement:', error);
          }
        })();
      },
      onMovePlacement(point) {
        const mode = moveMode.current;
        if (!mode || !dbPath) return;
        endModes();
        void (async () => {
          try {
            await command('update_component', {
              request: { db_path: dbPath, component_id: mode.id, latitude: point.latitude, longitude: point.longitude },
            });
            edited();
          } catch (error) {
            console.error('❌ Failed to move component:', error);
          }
        })();
      },
      showPopup(asset) {
        setMenu(null);
        setPopup(asset);
      },
    }),
    [onAssetClick, onEnsureRightPanelOpen, dbPath, networkId, endModes, edited, mapRef, drawnRef],
  );

  useEffect(() => {
    const map = mapRef.current;
    if (!map || !mapData) {
      managerRef.current?.removeEventListeners();
      managerRef.current = null;
      return;
    }
    if (!managerRef.current || managerRef.current.map !== map) {
      managerRef.current?.removeEventListeners();
      managerRef.current = new MapLayerManager(map, mapData, callbacks);
      managerRef.current.setupEventListeners();
    } else {
      managerRef.current.updateNetworkData(mapData);
      managerRef.current.updateCallbacks(callbacks);
    }
  }, [mapGeneration, mapData, callbacks, mapRef]);
  useEffect(() => () => managerRef.current?.removeEventListeners(), []);

  // The browser's own menu never shows over the map; Escape ends a
  // placement and closes the plot card.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      if (copyMode.current || moveMode.current) endModes();
      setPopup(null);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [endModes]);
  useEffect(() => {
    if (!placing) return;
    const previous = document.body.style.cursor;
    document.body.style.cursor = DOT_CURSOR;
    const canvas = mapRef.current?.getCanvas();
    if (canvas) canvas.style.cursor = DOT_CURSOR;
    return () => {
      document.body.style.cursor = previous;
      if (canvas) canvas.style.cursor = '';
    };
  }, [placing, mapRef]);
  useEffect(() => {
    setDeleteConfirmationOpenHook(() => setMenu(null));
    return () => setDeleteConfirmationOpenHook(null);
  }, []);

  return { managerRef, menu, setMenu, clickPoint, popup, setPopup, popupUsed, form, setForm, climateAt, setClimateAt, copyMode, moveMode, setPlacing, edited };
}
