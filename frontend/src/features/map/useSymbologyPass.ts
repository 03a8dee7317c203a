// The layers' visibility and the symbology pass over the network drawn on
// the map. Only the layers the symbology draws with are shown (the pass that
// follows would hide the others again, and each flip lays their tiles out
// anew); a change of visibility asks for a pass. A pass runs when it is asked
// for (`trigger`: the network drawn, the visibility changed), when the
// settings or the scenario change; one asked for while another runs follows
// it, since the running pass styles the features it started with and would
// write them over newer ones.
import type { Map as MapLibreMap } from 'maplibre-gl';
import { useEffect, useRef, useState, type Dispatch, type RefObject, type SetStateAction } from 'react';
import type { NetworkMapData } from '@/features/network-manager';
import { createDefaultSymbologySettings, type LayerVisibility, type SymbologySettings } from '@/features/symbology';
import { applyLayerVisibility, applyNetworkSymbology } from './applySymbology';
import type { NetworkFeatures } from './layers';
import { recordSymbologyPass } from './mapFigures';

export interface SymbologyPassInputs {
  mapRef: RefObject<MapLibreMap | null>;
  /** The network as drawn: its data and features. */
  drawnRef: RefObject<{ data: NetworkMapData; features: NetworkFeatures } | null>;
  mapData: NetworkMapData | null;
  /** The id of the network on the map (as text), null while none is. */
  onMap: string | null;
  networkId: number | null;
  dbPath: string | null;
  scenarioId: number | null;
  settings: SymbologySettings | undefined;
  visibility: LayerVisibility;
  trigger: number;
  setTrigger: Dispatch<SetStateAction<number>>;
}

/** Runs the visibility and the passes; true while a pass runs. */
export function useSymbologyPass(inputs: SymbologyPassInputs): boolean {
  const { mapRef, drawnRef, mapData, onMap, networkId, dbPath, scenarioId, visibility, trigger, setTrigger } = inputs;
  // The settings and the visibility as they are now: read by the passes,
  // which their own changes start (the settings by their text).
  const latest = useRef({ settings: inputs.settings, visibility });
  latest.current = { settings: inputs.settings, visibility };
  const settingsKey = JSON.stringify(inputs.settings ?? null);

  useEffect(() => {
    const map = mapRef.current;
    if (!map || !mapData || !drawnRef.current) return;
    try {
      applyLayerVisibility(map, latest.current.settings ?? createDefaultSymbologySettings(), visibility);
    } catch (error) {
      console.error('Error updating layer visibility:', error);
    }
    if (onMap !== null && onMap === String(networkId)) {
      const timer = setTimeout(() => setTrigger((t) => t + 1), 50);
      return () => clearTimeout(timer);
    }
  }, [mapRef, drawnRef, setTrigger, visibility, mapData, onMap, networkId]);

  const applying = useRef(false);
  const passAgain = useRef(false);
  const [applyingShown, setApplyingShown] = useState(false);
  useEffect(() => {
    const map = mapRef.current;
    const drawn = drawnRef.current;
    const { settings, visibility: shown } = latest.current;
    if (!map || !drawn || !settings || onMap === null || onMap !== String(networkId)) return;
    if (applying.current) {
      passAgain.current = true;
      return;
    }
    applying.current = true;
    setApplyingShown(true);
    const started = performance.now();
    void applyNetworkSymbology({ map, data: drawn.data, features: drawn.features, settings, dbPath, scenarioId, visibility: shown }).finally(
      () => {
        applying.current = false;
        setApplyingShown(false);
        if (passAgain.current) {
          passAgain.current = false;
          setTrigger((t) => t + 1);
        }
        recordSymbologyPass(performance.now() - started);
      },
    );
  }, [mapRef, drawnRef, setTrigger, trigger, settingsKey, networkId, dbPath, onMap, scenarioId]);

  return applyingShown;
}
