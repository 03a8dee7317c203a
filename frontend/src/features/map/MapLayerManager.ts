// The pointer handlers of the network layers: right-click opens the context
// menu, a click is offered to the copy and move placements and then selects
// the component under the pointer, hovering shows labels and connections.
import type { MapGeoJSONFeature, MapLayerMouseEvent, MapMouseEvent, Map as MapLibreMap } from 'maplibre-gl';
import { ATTACHED_KEYS, isEdgeKind } from '@/bridge';
import type { NetworkMapData } from '@/features/network-manager';
import { EDGES, POINT_KINDS, circleLayerId, sourceId, symbolLayerId } from './layers';

export interface MapAsset {
  id: number;
  name: string;
  component_type: string;
  network_id: number;
  latitude: number;
  longitude: number;
  properties: Record<string, unknown>;
}

export interface MapPoint {
  latitude: number;
  longitude: number;
}

export interface MapLayerCallbacks {
  onAssetClick?(asset: MapAsset): void;
  onEnsureRightPanelOpen?(): void;
  openContextMenu(position: { x: number; y: number }, asset: MapAsset | null, clicked: MapPoint | null): void;
  createHoverConnections(componentId: number): void;
  hideHoverConnections(): void;
  onCopyPlacement(point: MapPoint): void;
  onMovePlacement(point: MapPoint): void;
  showPopup(asset: MapAsset): void;
}

const HOVERABLE = ATTACHED_KEYS;

export class MapLayerManager {
  constructor(
    public map: MapLibreMap,
    public networkData: NetworkMapData,
    public callbacks: MapLayerCallbacks,
  ) {}

  private hoverLayers(): string[] {
    return [...POINT_KINDS.flatMap((k) => [circleLayerId(k), symbolLayerId(k)]), EDGES];
  }

  /** The network component under the pointer, as a MapAsset. */
  pick(event: MapMouseEvent): MapAsset | null {
    let features: MapGeoJSONFeature[];
    try {
      features = this.map.queryRenderedFeatures(event.point);
    } catch {
      return null;
    }
    const feature = features.find((f) => typeof f.source === 'string' && f.source.startsWith('network-'));
    if (!feature) return null;
    const p = feature.properties as Record<string, unknown>;
    const type = String(p.component_type ?? '');
    const edge = isEdgeKind(type);
    const [longitude, latitude] =
      !edge && feature.geometry.type === 'Point' ? (feature.geometry.coordinates as [number, number]) : [event.lngLat.lng, event.lngLat.lat];
    return {
      id: Number(p.id),
      name: String(p.name ?? ''),
      component_type: type,
      network_id: this.networkData.network_id,
      latitude,
      longitude,
      properties: p,
    };
  }

  handleContextMenu = (event: MapMouseEvent) => {
    event.preventDefault();
    event.originalEvent.preventDefault();
    const asset = this.pick(event);
    const position = { x: event.originalEvent.clientX, y: event.originalEvent.clientY };
    this.callbacks.openContextMenu(position, asset, asset ? null : { latitude: event.lngLat.lat, longitude: event.lngLat.lng });
  };

  handleComponentClick = (event: MapMouseEvent) => {
    event.preventDefault();
    const point = { latitude: event.lngLat.lat, longitude: event.lngLat.lng };
    this.callbacks.onCopyPlacement(point);
    this.callbacks.onMovePlacement(point);
    const asset = this.pick(event);
    if (asset) {
      this.callbacks.onEnsureRightPanelOpen?.();
      this.callbacks.onAssetClick?.(asset);
    }
  };

  handleMouseEnter = (event: MapLayerMouseEvent) => {
    this.map.getCanvas().style.cursor = 'pointer';
    const feature = event.features?.[0];
    if (!feature) return;
    const type = String(feature.properties?.component_type ?? '').toLowerCase();
    const id = Number(feature.properties?.id);
    if (type !== 'bus') {
      const source = isEdgeKind(type) ? EDGES : `network-${type}s`;
      try {
        this.map.setFeatureState({ source, id }, { hover: true });
      } catch {
        // the source may be gone already
      }
    }
    this.callbacks.createHoverConnections(id);
  };

  handleMouseLeave = () => {
    this.map.getCanvas().style.cursor = '';
    for (const source of [...HOVERABLE.map(sourceId), EDGES]) {
      try {
        if (this.map.getSource(source)) this.map.removeFeatureState({ source });
      } catch {
        // ignored: a source not yet present
      }
    }
    this.callbacks.hideHoverConnections();
  };

  handlePlotAsset(asset: MapAsset): void {
    this.callbacks.onEnsureRightPanelOpen?.();
    this.callbacks.showPopup(asset);
  }

  setupEventListeners(): void {
    this.removeEventListeners();
    this.map.on('contextmenu', this.handleContextMenu);
    this.map.on('click', this.handleComponentClick);
    for (const layer of this.hoverLayers()) {
      if (!this.map.getLayer(layer)) continue;
      this.map.on('mouseenter', layer, this.handleMouseEnter);
      this.map.on('mouseleave', layer, this.handleMouseLeave);
    }
  }

  removeEventListeners(): void {
    this.map.off('contextmenu', this.handleContextMenu);
    this.map.off('click', this.handleComponentClick);
    for (const layer of this.hoverLayers()) {
      this.map.off('mouseenter', layer, this.handleMouseEnter);
      this.map.off('mouseleave', layer, this.handleMouseLeave);
    }
  }

  updateNetworkData(data: NetworkMapData): void {
    this.networkData = data;
  }

  updateCallbacks(callbacks: MapLayerCallbacks): void {
    this.callbacks = callbacks;
  }
}

