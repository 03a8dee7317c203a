// The network tree's fixed tables and small pure rules: node keys, the
// component groups with their colours, the time-axis label and the name a
// solve job is given.
import { kindPlural, type PhysicalKey } from '@/bridge';

export const TREE_COMPONENT_COLORS: Record<string, string> = {
  bus: '#3b82f6',
  generator: '#ef4444',
  unmet_load: '#dc2626',
  load: '#f59e0b',
  store: '#8b5cf6',
  storage: '#06b6d4',
  storage_unit: '#06b6d4',
  line: '#64748b',
  link: '#64748b',
  default: '#6b7280',
};

export function componentColor(type?: string | null): string {
  return (type && TREE_COMPONENT_COLORS[type.toLowerCase()]) || TREE_COMPONENT_COLORS.default;
}

/** The component groups under "Components", in order. */
export const COMPONENT_GROUPS = (['bus', 'generator', 'load', 'line', 'link', 'store', 'storage_unit'] as const satisfies readonly PhysicalKey[]).map(
  (type) => ({ type, label: kindPlural(type) }),
);

export type ComponentCounts = Partial<Record<string, number>>;

export function componentTotal(counts: ComponentCounts | undefined): number {
  if (!counts) return 0;
  return COMPONENT_GROUPS.reduce((sum, g) => sum + (counts[g.type] ?? 0), 0);
}

export const childKey = (networkKey: string, child: 'time-axis' | 'summary' | 'carriers' | 'scenarios' | 'components' | 'geojson') =>
  `${networkKey}:${child}`;
export const scenarioKey = (networkKey: string, scenarioId: number) => `${networkKey}:scenario:${scenarioId}`;
export const groupKey = (networkKey: string, type: string) => `${networkKey}:${type}`;
export const layerKey = (networkKey: string, layerId: number) => `${networkKey}:geojson:${layerId}`;

const DATE_FORMAT = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric', timeZone: 'UTC' });

/** "Jan 1, 2024 - Dec 31, 2024", or "Not configured" when either end is missing. */
export function timeAxisLabel(start: string | null | undefined, end: string | null | undefined): string {
  if (!start || !end) return 'Not configured';
  const parse = (text: string) => new Date(/[zZ]|[+-]\d\d:?\d\d$/.test(text) ? text : `${text.replace(' ', 'T')}Z`);
  const from = parse(start);
  const to = parse(end);
  if (Number.isNaN(from.getTime()) || Number.isNaN(to.getTime())) return 'Not configured';
  return `${DATE_FORMAT.format(from)} - ${DATE_FORMAT.format(to)}`;
}

/** The solve job's network name: the network's name and its scenario's, or "master" without one. */
export function solveJobName(networkName: string, scenarioName: string | null | undefined): string {
  return `${networkName} (${scenarioName ?? 'master'})`;
}
