// Compile-time checks that the refined command entries agree with the
// generated ones, record by record:
//   - every refined command is registered on the native side;
//   - what the page sends is accepted: assignable to the generated
//     arguments, with no key (at any depth) that the native side does not read;
//   - what the page reads is what the native side answers: the same field
//     names at every depth, each nullable exactly where the native one is,
//     and each type the generated one or a narrowing of it.
// A disagreement fails the type check with the command and the path of the
// field, e.g. "get_network_notes answer[].content: nullability".
import type { GeneratedCommands } from './generated';
import type { TypedCommands } from './index';

type ArgsOf<T> = [T] extends [void] ? Record<never, never> : NonNullable<T>;
type Nullable<T> = null extends T ? true : false;
type StringKeys<T> = keyof T & string;

/** The paths at which a refined answer H differs from the generated G. */
export type AnswerDrift<H, G, P extends string> = unknown extends G
  ? never // described natively as JSON of its own form
  : [H] extends [G]
    ? Nullable<H> extends Nullable<G>
      ? AnswerShape<NonNullable<H>, NonNullable<G>, P>
      : `${P}: nullability`
    : `${P}: not the native type`;

type AnswerShape<H, G, P extends string> = [H] extends [readonly (infer HI)[]]
  ? [G] extends [readonly (infer GI)[]]
    ? AnswerDrift<HI, GI, `${P}[]`>
    : `${P}: not a list`
  : [H] extends [object]
    ? string extends keyof G
      ? AnswerDrift<Exclude<H[keyof H], undefined>, G[string & keyof G], `${P}{}`>
      : AnswerFields<H, G, P>
    : never;

type AnswerFields<H, G, P extends string> =
  | { [K in Exclude<StringKeys<H>, keyof G>]: `${P}.${K}: not in the native record` }[Exclude<StringKeys<H>, keyof G>]
  | { [K in Exclude<StringKeys<G>, keyof H>]: `${P}.${K}: missing` }[Exclude<StringKeys<G>, keyof H>]
  | { [K in StringKeys<H> & StringKeys<G>]: AnswerDrift<H[K], G[K], `${P}.${K}`> }[StringKeys<H> & StringKeys<G>];

/** The paths at which arguments H would not be read by the native side as G. */
export type ArgsDrift<H, G, P extends string> = unknown extends G
  ? never
  : [H] extends [G]
    ? ArgsKeys<NonNullable<H>, NonNullable<G>, P>
    : `${P}: not accepted natively`;

type ArgsKeys<H, G, P extends string> = [H] extends [readonly (infer HI)[]]
  ? [G] extends [readonly (infer GI)[]]
    ? ArgsDrift<HI, GI, `${P}[]`>
    : never
  : [H] extends [object]
    ? string extends keyof G
      ? never
      :
          | { [K in Exclude<StringKeys<H>, keyof G>]: `${P}.${K}: not read natively` }[Exclude<StringKeys<H>, keyof G>]
          | { [K in StringKeys<H> & StringKeys<G>]: ArgsDrift<H[K], G[K], `${P}.${K}`> }[StringKeys<H> & StringKeys<G>]
    : never;

type Shared = keyof TypedCommands & keyof GeneratedCommands;

/** Refined commands the native side does not register. */
export type UnregisteredCommands = Exclude<keyof TypedCommands, keyof GeneratedCommands>;

/** Each disagreement between a refined entry and the generated one, by command and path. */
export type CommandDrift = {
  [C in Shared]:
    | ArgsDrift<ArgsOf<TypedCommands[C]['args']>, ArgsOf<GeneratedCommands[C]['args']>, `${C} args`>
    | AnswerDrift<TypedCommands[C]['result'], GeneratedCommands[C]['result'], `${C} answer`>;
}[Shared];

type Agree<T extends never> = T;
export type CommandContract = [Agree<UnregisteredCommands>, Agree<CommandDrift>];
