// The network on the map: its sources and layers added when it is first
// drawn on a map (the view fitted to it), its sources given the new features
// when it is read again after a change (its layers, their styling and the
// view kept), and removed when there is no network or the networks are being
// switched. `onMap` names the network drawn, once its layers are in; each
// drawing counts `trigger` up, for the symbology pass.
import type { Map as MapLibreMap } from 'maplibre-gl';
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import type { NetworkMapData } from '@/features/network-manager';
import { createDefaultSymbologySettings, type LayerVisibility, type SymbologySettings } from '@/features/symbology';
import { applyLayerVisibility } from './applySymbology';
import { addNetworkLayers, buildNetworkFeatures, nodeBounds, removeNetworkLayers, updateNetworkSources, type LayerRegistry, type NetworkFeatures } from './layers';

export interface Drawn {
  networkId: number;
  data: NetworkMapData;
  features: NetworkFeatures;
  registry: LayerRegistry;
}

interface NetworkDrawingInputs {
  mapRef: RefObject<MapLibreMap | null>;
  mapGeneration: number;
  mapData: NetworkMapData | null;
  transitioning: boolean;
  symbologySettings: SymbologySettings | undefined;
  visibility: LayerVisibility;
  /** The network's layers are on the map (its pointer handlers go on them). */
  onDrawn(): void;
}

export function useNetworkDrawing({ mapRef, mapGeneration, mapData, transitioning, symbologySettings, visibility, onDrawn }: NetworkDrawingInputs) {
  const drawnRef = useRef<Drawn | null>(null);
  const fittedRef = useRef<{ map: MapLibreMap; networkId: number } | null>(null);
  const [onMap, setOnMap] = useState<string | null>(null);
  const [trigger, setTrigger] = useState(0);
  const onDrawnRef = useRef(onDrawn);
  onDrawnRef.current = onDrawn;

  const clearNetworkLayers = useCallback(() => {
    const map = mapRef.current;
    const drawn = drawnRef.current;
    if (map && drawn) {
      try {
        removeNetworkLayers(map, drawn.registry);
      } catch (error) {
        console.error('Error clearing network layers:', error);
      }
    }
    drawnRef.current = null;
    setOnMap(null);
  }, [mapRef]);

  useEffect(() => {
    const map = mapRef.current;
    if (!map || mapGeneration === 0) return;
    if (!mapData || transitioning) {
      clearNetworkLayers();
      fittedRef.current = null;
      return;
    }
    let cancelled = false;
    const draw = () => {
      if (cancelled) return;
      if (!map.isStyleLoaded()) {
        console.warn('🗺️⚠️ [addNetworkToMap] Aborted: Map not ready or style not loaded.');
        setTimeout(draw, 100);
        return;
      }
      try {
        const features = buildNetworkFeatures(mapData);
        const shown = drawnRef.current;
        let registry: LayerRegistry;
        if (shown && shown.networkId === mapData.network_id && updateNetworkSources(map, features)) {
          // The same network read again after a change: its sources take the
          // new features, its layers and the view stay as they are.
          registry = shown.registry;
        } else {
          clearNetworkLayers();
          registry = addNetworkLayers(map, features);
          // The layers the symbology draws with show at once, in their kinds'
          // own looks until the pass styles them: left hidden until then, an
          // edit would blank the network for the pass's whole run.
          applyLayerVisibility(map, symbologySettings ?? createDefaultSymbologySettings(), visibility);
        }
        drawnRef.current = { networkId: mapData.network_id, data: mapData, features, registry };
        // The view is fitted to a network when it is first drawn on this
        // map, not each time it is read again.
        if (fittedRef.current?.map !== map || fittedRef.current.networkId !== mapData.network_id) {
          fittedRef.current = { map, networkId: mapData.network_id };
          const bounds = nodeBounds(mapData);
          if (bounds) map.fitBounds(bounds, { padding: 50, maxZoom: 15, duration: 0 });
        }
        onDrawnRef.current();
        setTimeout(() => {
          if (cancelled) return;
          setOnMap(String(mapData.network_id));
          setTrigger((t) => t + 1);
        }, 50);
      } catch (error) {
        console.error('Error adding network to map:', error);
      }
    };
    draw();
    return () => {
      cancelled = true;
    };
    // The drawing follows the network's data (read again after every change) and the switch.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [mapGeneration, mapData, transitioning]);

  /** The map went: what was drawn on it is gone with it. */
  const forget = useCallback(() => {
    drawnRef.current = null;
    setOnMap(null);
  }, []);

  return { drawnRef, onMap, trigger, setTrigger, forget };
}
