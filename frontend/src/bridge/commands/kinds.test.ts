// The page's lists of kinds, drawn from the generated kinds table.
import { describe, expect, it } from 'vitest';
import { ATTACHED_KEYS, COMPONENT_KINDS, EDGE_KEYS, NODE_KEYS, PHYSICAL_KEYS, isEdgeKind, isPhysicalKey } from './kinds';

describe('the lists of kinds', () => {
  it('split a network’s own kinds into points and lines, the companions and constraints in neither', () => {
    expect([...NODE_KEYS, ...EDGE_KEYS].sort()).toEqual([...PHYSICAL_KEYS].sort());
    expect(NODE_KEYS.filter((k) => !(ATTACHED_KEYS as readonly string[]).includes(k))).toEqual(['bus']);
    for (const kind of COMPONENT_KINDS.filter((k) => !k.physical)) expect(PHYSICAL_KEYS).not.toContain(kind.key);
  });

  // The stored type or key; whether it is between two buses; whether it is the key of a network's own kind.
  it.each([
    ['LINE', true, false],
    ['link', true, true],
    ['BUS', false, false],
    ['store', false, true],
    ['unmet_load', false, false],
    ['constraint', false, false],
    ['carrier', false, false],
  ] as const)('%s: between two buses %s, a network’s own key %s', (typeOrKey, edge, own) => {
    expect(isEdgeKind(typeOrKey)).toBe(edge);
    expect(isPhysicalKey(typeOrKey)).toBe(own);
  });
});
