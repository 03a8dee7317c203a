// Where the symbology settings and the layer visibility of each open network
// live while the application runs: two maps keyed by networkKey, held by the
// main layout. Nothing is written to disk; a network made current for the
// first time gets the "default" preset.
import { useCallback, useEffect, useMemo, useState } from 'react';
import {
  cloneSettings,
  createDefaultSymbologySettings,
  DEFAULT_VISIBILITY,
  findPreset,
  type LayerVisibility,
  type SymbologySettings,
  type VisibilityKey,
} from './settings';

export interface NetworkSymbology {
  settings: SymbologySettings;
  visibility: LayerVisibility;
  /** Stores settings for the current network. */
  saveSettings(settings: SymbologySettings): Promise<void>;
  /** Merges keys over the current network's visibility. */
  mergeVisibility(partial: Partial<LayerVisibility>): void;
  /** Flips one key of the current network's visibility. */
  toggleLayer(key: VisibilityKey): void;
}

export function useNetworkSymbology(networkKey: string | null): NetworkSymbology {
  const [settingsBy, setSettingsBy] = useState<ReadonlyMap<string, SymbologySettings>>(new Map());
  const [visibilityBy, setVisibilityBy] = useState<ReadonlyMap<string, LayerVisibility>>(new Map());

  // First showing of a network: the default preset, its visibility over the
  // default visibility (so that `geojson` stays on).
  useEffect(() => {
    if (networkKey === null || settingsBy.has(networkKey)) return;
    const preset = findPreset('default');
    setSettingsBy((m) => new Map(m).set(networkKey, cloneSettings(preset?.settings ?? createDefaultSymbologySettings())));
    setVisibilityBy((m) => new Map(m).set(networkKey, { ...DEFAULT_VISIBILITY, ...preset?.visibility }));
  }, [networkKey, settingsBy]);

  const saveSettings = useCallback(
    async (settings: SymbologySettings) => {
      if (networkKey === null) return;
      setSettingsBy((m) => new Map(m).set(networkKey, cloneSettings(settings)));
    },
    [networkKey],
  );
  const mergeVisibility = useCallback(
    (partial: Partial<LayerVisibility>) => {
      if (networkKey === null) return;
      setVisibilityBy((m) => new Map(m).set(networkKey, { ...(m.get(networkKey) ?? DEFAULT_VISIBILITY), ...partial }));
    },
    [networkKey],
  );
  const toggleLayer = useCallback(
    (key: VisibilityKey) => {
      if (networkKey === null) return;
      setVisibilityBy((m) => {
        const current = m.get(networkKey) ?? DEFAULT_VISIBILITY;
        return new Map(m).set(networkKey, { ...current, [key]: !(current[key] ?? DEFAULT_VISIBILITY[key]) });
      });
    },
    [networkKey],
  );

  const stored = networkKey === null ? undefined : settingsBy.get(networkKey);
  const settings = useMemo(() => stored ?? createDefaultSymbologySettings(), [stored]);
  const visibility = (networkKey === null ? undefined : visibilityBy.get(networkKey)) ?? DEFAULT_VISIBILITY;
  return { settings, visibility, saveSettings, mergeVisibility, toggleLayer };
}
