// The map legend: one row per kind on the map with its eye toggle, glyph,
// count and (expanded) what colours and sizes it; the GeoJSON row last.
import { ChevronDown, ChevronRight, Eye, EyeOff } from 'lucide-react';
import { useState } from 'react';
import { kindPlural, type PhysicalKey } from '@/bridge';
import { Card, CardContent, CardHeader, CardTitle } from '@/components/ui';
import type { NetworkMapData } from '@/features/network-manager';
import {
  getColorRampColors,
  isKnownRamp,
  MAP_KINDS,
  type KindSymbology,
  type LayerVisibility,
  type SymbologySettings,
  type VisibilityKey,
} from '@/features/symbology';

export interface MapLegendProps {
  symbologySettings: SymbologySettings | null;
  networkData: NetworkMapData | null;
  layerVisibility: LayerVisibility;
  onToggleLayer(key: VisibilityKey): void;
}

const VISIBILITY: Record<PhysicalKey, VisibilityKey> = {
  bus: 'buses',
  generator: 'generators',
  load: 'loads',
  storage_unit: 'storage',
  store: 'stores',
  line: 'lines',
  link: 'links',
};
const ROWS = MAP_KINDS.map((kind) => ({ kind, name: kindPlural(kind), key: VISIBILITY[kind] }));

function Glyph({ kind, entry }: { kind: string; entry: KindSymbology }) {
  const colour = entry.defaultColor || '#888888';
  if (kind === 'line' || kind === 'link') {
    const dash = entry.lineType === 'dashed' ? '4,2' : entry.lineType === 'dotted' ? '1,2' : undefined;
    const withArrow = entry.showArrows !== false;
    return (
      <svg width="24" height="8" aria-hidden>
        <line x1="2" y1="4" x2={withArrow ? 18 : 22} y2="4" stroke={colour} strokeWidth="2" strokeLinecap="round" strokeDasharray={dash} />
        {withArrow && <polygon points="18,2 22,4 18,6" fill={colour} />}
      </svg>
    );
  }
  const e = Math.max(0.75 * (entry.defaultSize || 8), 8);
  const o = (20 - e) / 2;
  const symbol = entry.symbol ?? 'circle';
  const shape =
    symbol === 'pie' ? null : symbol === 'square' || symbol === 'square-diagonal' ? (
      <>
        <rect x={o} y={o} width={e} height={e} fill={colour} stroke="#ffffff" strokeWidth="1" />
        {symbol === 'square-diagonal' && <line x1={o} y1={o + e} x2={o + e} y2={o} stroke="#ffffff" strokeWidth="0.75" />}
      </>
    ) : symbol === 'triangle' ? (
      <polygon points={`${10},${o} ${o + e},${o + e} ${o},${o + e}`} fill={colour} />
    ) : symbol === 'triangle-down' ? (
      <polygon points={`${o},${o} ${o + e},${o} ${10},${o + e}`} fill={colour} />
    ) : (
      <circle cx="10" cy="10" r={e / 2} fill={colour} stroke="#ffffff" strokeWidth="1" />
    );
  return (
    <svg width="20" height="20" aria-hidden>
      {shape}
    </svg>
  );
}

function Details({ kind, entry }: { kind: string; entry: KindSymbology }) {
  const edge = kind === 'line' || kind === 'link';
  const colour = entry.defaultColor || '#888888';
  const a = Math.max(0.75 * (entry.minWidth || 2), 4);
  const b = Math.max(0.75 * (entry.maxWidth || 20), 8);
  return (
    <div className="space-y-2 pb-2 pl-8 pr-2 text-xs">
      {entry.colorBy === 'carrier' ? (
        <div>
          <div className="font-medium">Colored by: Carrier</div>
          <div className="text-muted-foreground">Components use their carrier&apos;s assigned color</div>
        </div>
      ) : entry.colorBy && isKnownRamp(entry.colorRampType ?? 'continuous', entry.colorRamp ?? 'PuBu') ? (
        <div>
          <div className="font-medium">Colored by: {entry.colorBy}</div>
          <div className="mt-1 flex h-3 min-w-[120px] overflow-hidden rounded-sm border">
            {getColorRampColors(entry.colorRampType, entry.colorRamp).map((c) => (
              <span key={c} className="flex-1" style={{ backgroundColor: c }} />
            ))}
          </div>
          <div className="flex justify-between text-muted-foreground">
            <span>{entry.colorMin ?? 'Min'}</span>
            <span>{entry.colorMax ?? 'Max'}</span>
          </div>
        </div>
      ) : null}
      {entry.sizeBy && (
        <div>
          <div className="font-medium">Sized by: {entry.sizeBy}</div>
          <div className="mt-1 flex items-end gap-4">
            {[
              [a, edge ? Math.max(a, 2) : Math.max(a, 8), entry.sizeMin ?? 'Min'],
              [b, edge ? Math.max(b, 3) : Math.max(b, 12), entry.sizeMax ?? 'Max'],
            ].map(([, px, label], i) => (
              <div key={i} className="flex flex-col items-center gap-1">
                {edge ? (
                  <span style={{ width: 32, height: px as number, backgroundColor: colour }} />
                ) : (
                  <span className="rounded-full" style={{ width: px as number, height: px as number, backgroundColor: colour }} />
                )}
                <span className="text-muted-foreground">{label}</span>
              </div>
            ))}
          </div>
        </div>
      )}
    </div>
  );
}

export function MapLegend({ symbologySettings, networkData, layerVisibility, onToggleLayer }: MapLegendProps) {
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set(['bus', 'generator', 'load', 'line', 'link']));
  const counts = new Map<string, number>();
  for (const item of [...(networkData?.nodes ?? []), ...(networkData?.edges ?? [])]) {
    const kind = item.component_type.toLowerCase();
    counts.set(kind, (counts.get(kind) ?? 0) + 1);
  }
  const eye = (key: VisibilityKey) => (
    <button
      type="button"
      aria-label={`Toggle ${key}`}
      onClick={(e) => {
        e.stopPropagation();
        onToggleLayer(key);
      }}
      className="rounded p-0.5 hover:bg-accent"
    >
      {layerVisibility[key] !== false ? <Eye className="h-4 w-4 text-primary" /> : <EyeOff className="h-4 w-4 text-muted-foreground" />}
    </button>
  );
  return (
    <Card data-testid="map-legend" className="max-h-[600px] w-[300px] min-w-[280px] max-w-[380px] overflow-y-auto shadow-lg">
      <CardHeader className="p-3 pb-1">
        <CardTitle className="text-sm">Legend</CardTitle>
      </CardHeader>
      <CardContent className="p-2 pt-0">
        {!symbologySettings ? (
          <p className="p-2 text-sm text-muted-foreground">No symbology settings</p>
        ) : (
          <>
            {ROWS.filter((row) => (counts.get(row.kind) ?? 0) > 0).map((row) => {
              const count = counts.get(row.kind) ?? 0;
              const open = expanded.has(row.kind);
              const entry = symbologySettings[row.kind];
              return (
                <div key={row.kind} data-testid={`legend-row-${row.kind}`}>
                  <div
                    className="flex cursor-pointer items-center gap-2 rounded px-1 py-1 hover:bg-accent/50"
                    onClick={() =>
                      setExpanded((s) => {
                        const next = new Set(s);
                        if (next.has(row.kind)) next.delete(row.kind);
                        else next.add(row.kind);
                        return next;
                      })
                    }
                  >
                    {eye(row.key)}
                    <span className="flex w-6 justify-center">
                      <Glyph kind={row.kind} entry={entry} />
                    </span>
                    <div className="flex-1">
                      <div className="text-sm font-medium">{row.name}</div>
                      <div className="text-xs text-muted-foreground">
                        {count.toLocaleString()} {count === 1 ? 'item' : 'items'}
                      </div>
                    </div>
                    {open ? <ChevronDown className="h-4 w-4" /> : <ChevronRight className="h-4 w-4" />}
                  </div>
                  {open && <Details kind={row.kind} entry={entry} />}
                </div>
              );
            })}
            <div className="flex items-center gap-2 px-1 py-1">
              {eye('geojson')}
              <span className="flex w-6 justify-center">
                <span className="h-4 w-4 rounded-sm" style={{ backgroundColor: '#3B82F6', opacity: 0.5 }} />
              </span>
              <div>
                <div className="text-sm font-medium">GeoJSON Layers</div>
                <div className="text-xs text-muted-foreground">Imported data</div>
              </div>
            </div>
          </>
        )}
      </CardContent>
    </Card>
  );
}
