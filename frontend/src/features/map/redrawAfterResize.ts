// Keeping the map on screen when its area changes size.
//
// A resize gives the map's canvas a new drawing buffer, and the map draws one
// frame into it, then nothing more until something on the map changes. The
// desktop window's web view (WebKitGTK), when it paints without GPU
// compositing, never shows that first frame drawn into a resized WebGL
// buffer; the buffer is not preserved, so the frame is lost and the map stayed
// blank after a side panel opened or closed, or after its tab was shown again.
// A second frame, drawn in the map's own frame loop once the first is done,
// is shown. Elsewhere it costs one frame a resize.
import type { Map as MapLibreMap } from 'maplibre-gl';

export function redrawAfterResize(map: Pick<MapLibreMap, 'on' | 'once' | 'triggerRepaint'>): void {
  map.on('resize', () => {
    map.once('render', () => map.triggerRepaint());
  });
}
