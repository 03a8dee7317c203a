// The component kinds as the native side's kinds table lists them
// (COMPONENT_KINDS in generated.ts): the stored type, the page's lower-case
// key, the labels, the buses. The page's kind unions and labels come from
// here; a list that only orders kinds for a view names them in its own order,
// typed by these unions.
import { COMPONENT_KINDS, type ComponentKey, type ComponentKind, type ComponentType } from './generated';

export { COMPONENT_KINDS };
export type { ComponentKey, ComponentKind };

/** The kinds of a network's own: no unmet-load companions, no constraints. */
export type PhysicalKind = Extract<ComponentKind, { physical: true }>;
export type PhysicalKey = PhysicalKind['key'];
export type PhysicalType = PhysicalKind['type'];
/** The kinds drawn on the map as points (one bus or a bus itself), and as lines (two buses). */
export type NodeType = Extract<PhysicalKind, { buses: 'none' | 'one' }>['type'];
export type EdgeType = Extract<PhysicalKind, { buses: 'two' }>['type'];
export type NodeKey = Extract<PhysicalKind, { buses: 'none' | 'one' }>['key'];
export type AttachedKey = Extract<PhysicalKind, { buses: 'one' }>['key'];
export type EdgeKey = Extract<PhysicalKind, { buses: 'two' }>['key'];

const byType = new Map<string, ComponentKind>(COMPONENT_KINDS.map((k) => [k.type, k]));
const byKey = new Map<string, ComponentKind>(COMPONENT_KINDS.map((k) => [k.key, k]));

/** The kind of a stored type ("STORAGE_UNIT") or a key ("storage_unit"); undefined for anything else. */
export function componentKind(typeOrKey: string): ComponentKind | undefined {
  return byType.get(typeOrKey) ?? byKey.get(typeOrKey);
}

/** The kind of a key the generated union names. */
export const kindOfKey = <K extends ComponentKey>(key: K) => byKey.get(key) as Extract<ComponentKind, { key: K }>;
/** The kind of a type the generated union names. */
export const kindOfType = <T extends ComponentType>(type: T) => byType.get(type) as Extract<ComponentKind, { type: T }>;

/** The plural as a heading or a menu shows it: "Storage Units". */
export const kindPlural = (key: ComponentKey) => kindOfKey(key).plural;

/** The plural in running text: "Storage units", "Unmet loads". */
export const kindPluralInText = (key: ComponentKey) => {
  const plural = kindOfKey(key).plural;
  return plural[0] + plural.slice(1).toLowerCase();
};

/** The keys of the kinds `pick` chooses, in the table's order. */
const keysOf = <K extends ComponentKind>(pick: (kind: ComponentKind) => kind is K): K['key'][] => COMPONENT_KINDS.filter(pick).map((k) => k.key);

/** A network's own kinds: bus, generator, load, line, link, storage_unit, store. */
export const PHYSICAL_KEYS = keysOf((k): k is PhysicalKind => k.physical);
/** The kinds drawn as points: a bus and the kinds on one bus. */
export const NODE_KEYS = keysOf((k): k is Extract<PhysicalKind, { key: NodeKey }> => k.physical && k.buses !== 'two');
/** The kinds on one bus: generator, load, storage_unit, store. */
export const ATTACHED_KEYS = keysOf((k): k is Extract<PhysicalKind, { key: AttachedKey }> => k.physical && k.buses === 'one');
/** The kinds between two buses: line, link. */
export const EDGE_KEYS = keysOf((k): k is Extract<PhysicalKind, { key: EdgeKey }> => k.physical && k.buses === 'two');

/** Whether the stored type or key is of a kind between two buses (a line or a link). */
export const isEdgeKind = (typeOrKey: string) => {
  const kind = componentKind(typeOrKey);
  return kind !== undefined && kind.physical && kind.buses === 'two';
};
/** Whether the key is one of a network's own kinds. */
export const isPhysicalKey = (key: string): key is PhysicalKey => byKey.get(key)?.physical === true;
