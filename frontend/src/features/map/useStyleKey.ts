// Which base-map style the map shows: the one the layout asks for, else the
// page's theme; a theme switch takes the light or dark style along (the
// satellite style stays) and tells the layout.
import { useEffect, useRef, useState } from 'react';
import type { MapStyleKey } from './styles';

export function useStyleKey(theme: 'light' | 'dark', currentMapStyle?: MapStyleKey, onStyleChange?: (style: MapStyleKey) => void) {
  const [styleKey, setStyleKey] = useState<MapStyleKey>(currentMapStyle ?? (theme === 'dark' ? 'dark' : 'light'));
  const lastTheme = useRef(theme);
  useEffect(() => {
    if (lastTheme.current === theme) return;
    lastTheme.current = theme;
    setStyleKey((s) => {
      if (s === 'satellite') return s;
      const next = theme === 'dark' ? 'dark' : 'light';
      if (next !== s) onStyleChange?.(next);
      return next;
    });
  }, [theme, onStyleChange]);
  useEffect(() => {
    if (currentMapStyle) setStyleKey(currentMapStyle);
  }, [currentMapStyle]);
  return styleKey;
}
