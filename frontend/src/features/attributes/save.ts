// Writing one field of a component: the structural fields change the
// component itself (all scenarios); every other attribute is written for one
// scenario through the setter that its validation rule calls for.
import { command, type ValidationRule } from '@/bridge';
import { announceNetworkChange } from '@/lib/query';
import { writeAttribute } from '@/features/network-manager';
import { isIdKey, isStructuralKey } from './model';

/** A finite number from a number or a text, or the reason it is not one. */
function toNumber(value: unknown, key: string, integer: boolean): number {
  const n = typeof value === 'number' ? value : integer ? Number.parseInt(String(value), 10) : Number.parseFloat(String(value));
  if (!Number.isFinite(n)) throw `'${String(value)}' is not a ${integer ? 'valid id' : 'number'} (${key})`;
  return integer ? Math.trunc(n) : n;
}

/** The update_component field for a structural key; a value that cannot be one is refused, never sent as "unchanged". */
export function structuralField(key: string, value: unknown): Record<string, string | number> {
  if (key === 'name') {
    const name = String(value ?? '').trim();
    if (name === '') throw 'Name cannot be empty';
    return { name };
  }
  return { [key]: toNumber(value, key, isIdKey(key)) };
}

export interface SaveContext {
  dbPath: string;
  networkId: number;
  /** The component type's rules by attribute name. */
  rules: ReadonlyMap<string, ValidationRule>;
  /** Null: the master scenario. */
  scenarioId: number | null;
  /** The query of the view that writes, which shows the stored value itself. */
  shownIn?: readonly unknown[];
  /**
   * The component is the component form's draft, not yet saved: its fields
   * are not announced (the form's Save, or its removal, announces it).
   */
  draft?: boolean;
}

/**
 * Stores one field; resolves when stored, rejects with the reason otherwise.
 * A stored field is announced, whichever view wrote it (a table's cell, the
 * asset viewer, the component form), so that the map, the tree's counts and
 * the other views read the network again; a draft's fields are not.
 */
export async function saveComponentField(ctx: SaveContext, componentId: number, key: string, value: unknown): Promise<void> {
  if (isStructuralKey(key)) {
    await command('update_component', { request: { db_path: ctx.dbPath, component_id: componentId, ...structuralField(key, value) } });
  } else {
    await writeAttribute(ctx.dbPath, componentId, ctx.rules.get(key), key, value, ctx.scenarioId);
  }
  if (!ctx.draft) announceNetworkChange(ctx, ctx.shownIn);
}

export const rulesByName = (rules: readonly ValidationRule[]) => new Map(rules.map((r) => [r.attribute_name, r]));
