// Compile-time checks that the hand-written command entries agree with the
// generated ones: every hand-written command is registered on the native
// side, sends only keys the native side reads, and sends every key it
// requires. A disagreement fails the type check with the command's name.
import type { GeneratedCommands } from './generated';
import type { TypedCommands } from './index';

type ArgsOf<T> = [T] extends [void] ? Record<never, never> : NonNullable<T>;
type RequiredKeys<T> = { [K in keyof T]-?: Record<never, never> extends Pick<T, K> ? never : K }[keyof T];

type Shared = keyof TypedCommands & keyof GeneratedCommands;
type HandArgs<C extends Shared> = ArgsOf<TypedCommands[C]['args']>;
type NativeArgs<C extends Shared> = ArgsOf<GeneratedCommands[C]['args']>;

/** Hand-written commands the native side does not register. */
export type UnregisteredCommands = Exclude<keyof TypedCommands, keyof GeneratedCommands>;
/** Commands whose hand-written arguments name a key the native side does not read. */
export type UnknownArgumentKeys = {
  [C in Shared]: Exclude<keyof HandArgs<C>, keyof NativeArgs<C>> extends never ? never : C;
}[Shared];
/** Commands whose hand-written arguments leave out a key the native side requires. */
export type MissingArgumentKeys = {
  [C in Shared]: Exclude<RequiredKeys<NativeArgs<C>>, keyof HandArgs<C>> extends never ? never : C;
}[Shared];

type Agree<T extends never> = T;
export type CommandContract = [Agree<UnregisteredCommands>, Agree<UnknownArgumentKeys>, Agree<MissingArgumentKeys>];
