// The one way the page narrows a generated type: a record or a command
// entry with some members given a tighter type (a string union for a
// string, a variant for an opaque value). Every member named must exist in
// the generated type, be assignable to it, and keep its null: a renamed or
// newly nullable field on the native side fails the type check here and at
// every reader.
//
//   type Component = Refine<G.Component, { component_type: ComponentType }>;
//   list_components: Refined<'list_components', { result: Component[] }>;
import type { GeneratedCommands } from './generated';

/** Flattens an intersection into one object type, for readable messages. */
export type Simplify<T> = { [K in keyof T]: T[K] } & {};

/**
 * What each member of a refinement R of G may be: a narrowing of G's own
 * type that is nullable when G's is. A member G describes only as JSON of
 * its own form (unknown) may take any form.
 */
export type RefinementOf<G, R> = {
  [K in keyof R]: K extends keyof G
    ? unknown extends G[K]
      ? R[K]
      : null extends G[K]
        ? null extends R[K]
          ? G[K]
          : never
        : G[K]
    : never;
};

/** G with the members of R in place of its own. */
export type Refine<G, R extends RefinementOf<G, R>> = Simplify<Omit<G, keyof R> & R>;

type Entry = { args: unknown; result: unknown };

/**
 * A command's generated entry with its arguments or its answer (or both)
 * narrowed; what is not given is the generated one. The contract check
 * (contract.ts) compares both with the generated entry.
 */
export type Refined<C extends keyof GeneratedCommands, R extends Partial<Entry>> = {
  args: 'args' extends keyof R ? R['args'] : GeneratedCommands[C]['args'];
  result: 'result' extends keyof R ? R['result'] : GeneratedCommands[C]['result'];
};

