// The map itself: made once the tile key is read (again when the key
// changes), with the service's style under a key and the built-in offline
// style without one or when the service's fails; a theme or style switch
// changes the style under what is drawn. `mapGeneration` counts the styles
// the map has had its symbol images added to: the network is drawn at each.
import * as maplibregl from 'maplibre-gl';
import type { Map as MapLibreMap } from 'maplibre-gl';
import { useEffect, useRef, useState } from 'react';
import { HOVER, loadMapSymbols, preloadMapSymbols } from './layers';
import { redrawAfterResize } from './redrawAfterResize';
import { followDetail, isServiceUrl, keepOverlays, offlineStyle, OVERSCALE_ALL, recolourOffline, serviceStyleUrl, WORLD_TILE, type MapStyleKey } from './styles';
import { adoptMapWorkers, MAP_WORKER_COUNT, mapWorkerUrl } from './workers';

// The map library's workers, set once, before the first map: those started
// as the page started (workers.ts) when there are any.
let workerReady = false;
function ensureWorker(): void {
  if (workerReady) return;
  workerReady = true;
  maplibregl.setWorkerCount(MAP_WORKER_COUNT);
  maplibregl.setWorkerUrl(mapWorkerUrl());
  adoptMapWorkers(() => maplibregl.prewarm());
  maplibregl.addProtocol(WORLD_TILE.protocol, WORLD_TILE.load);
}
// The workers are taken over as the map's code loads (not where there are no
// workers, as in the unit tests). The symbol images are read alongside, and
// the tile key (useMapTileKey), without which the map is not made.
if (typeof Worker !== 'undefined') {
  ensureWorker();
  void preloadMapSymbols();
}

/** The page's own sources and layers over the base map: the network, its GeoJSON layers, the hover lines. */
const isOverlay = (id: string) => id.startsWith('network-') || id.startsWith('geojson-') || id.startsWith(HOVER);

interface MapInstanceOptions {
  apiKey: string | null;
  keyRead: boolean;
  styleKey: MapStyleKey;
  /** The map goes (the page leaves, the key changes): what was drawn on it goes too. */
  onGone(): void;
  /** The map was moved, zoomed or clicked. */
  onMoved(): void;
}

export function useMapInstance({ apiKey, keyRead, styleKey, onGone, onMoved }: MapInstanceOptions) {
  const containerRef = useRef<HTMLDivElement>(null);
  const mapRef = useRef<MapLibreMap | null>(null);
  const [mapGeneration, setMapGeneration] = useState(0);
  const [offline, setOffline] = useState(false);
  // The callbacks of the latest render, for the map's handlers.
  const callbacks = useRef({ onGone, onMoved });
  callbacks.current = { onGone, onMoved };
  // The style key the map was made with or last switched to.
  const styleShown = useRef(styleKey);
  const styleWanted = useRef(styleKey);
  styleWanted.current = styleKey;
  useEffect(() => {
    if (!keyRead || !containerRef.current) return;
    let disposed = false;
    let map: MapLibreMap | null = null;
    let stopDetail = () => {};
    const fallBackOffline = (target: MapLibreMap) => {
      setOffline(true);
      styleShown.current = styleWanted.current;
      target.setStyle(offlineStyle(styleWanted.current), { transformStyle: keepOverlays(isOverlay) });
    };
    (async () => {
      styleShown.current = styleWanted.current;
      const style = apiKey ? serviceStyleUrl(styleShown.current, apiKey) : offlineStyle(styleShown.current);
      if (disposed || !containerRef.current) return;
      setOffline(!apiKey);
      let created: MapLibreMap;
      try {
        ensureWorker();
        created = new maplibregl.Map({
          container: containerRef.current,
          style,
          center: [0, 20],
          zoom: 1.5,
          attributionControl: false,
          // Labels appear at once: a fade asks for frame after frame, and
          // with thousands of features in software rendering each is dear.
          fadeDuration: 0,
          zoomLevelsToOverscale: OVERSCALE_ALL,
          // Without a key nothing may reach the tile service.
          transformRequest: (url: string) => (!apiKey && isServiceUrl(url) ? { url: 'about:blank' } : { url }),
        });
      } catch (error) {
        console.error('Map error:', error);
        return;
      }
      map = created;
      // The map made (its drawing surface and its style read), for the benchmarks.
      performance.mark('voltaryne-map-made');
      stopDetail = followDetail(created);
      created.addControl(new maplibregl.ScaleControl({}), 'bottom-left');
      redrawAfterResize(created);
      // The symbol images go onto the map once its first full frame is
      // drawn (they serve only the network, drawn after them), and again
      // with every style that replaces the first.
      let drawn = false;
      const addSymbols = () => void loadMapSymbols(created).then(() => !disposed && setMapGeneration((g) => g + 1));
      created.once('load', () => {
        // The first frame with every tile of the style drawn, for the benchmarks.
        performance.mark('voltaryne-map-drawn');
        drawn = true;
        addSymbols();
      });
      let styleLoaded = false;
      created.on('style.load', () => {
        styleLoaded = true;
        if (drawn) addSymbols();
      });
      created.on('error', (event) => {
        console.error('Map error:', event.error);
        // The service's style could not be read (offline, wrong key): fall back.
        if (!styleLoaded && apiKey) fallBackOffline(created);
      });
      created.on('dragstart', () => callbacks.current.onMoved());
      created.on('zoomstart', () => callbacks.current.onMoved());
      created.on('click', () => callbacks.current.onMoved());
      mapRef.current = created;
    })();
    return () => {
      disposed = true;
      stopDetail();
      callbacks.current.onGone();
      map?.remove();
      if (mapRef.current === map) mapRef.current = null;
    };
  }, [apiKey, keyRead]);

  // A theme or style switch recolours the built-in style, or swaps the
  // service's style under the network: the map, its view and what is drawn
  // on it stay.
  useEffect(() => {
    const map = mapRef.current;
    if (!map || styleShown.current === styleKey) return;
    styleShown.current = styleKey;
    if (recolourOffline(map, styleKey)) return;
    if (apiKey) map.setStyle(serviceStyleUrl(styleKey, apiKey), { transformStyle: keepOverlays(isOverlay) });
  }, [styleKey, apiKey]);

  return { containerRef, mapRef, mapGeneration, offline };
}
