// The typed catalogue of every native command: generated.ts holds every
// registered command and record as the native side describes it
// (scripts/commands.mjs); records.ts and the modules beside this file refine
// some of them with the tighter types the page relies on (string unions,
// variants), through refine.ts, and contract.ts checks the refined entries
// against the generated ones, record by record. Panels call commands only
// through `command`:
//
//   import { command } from '@/bridge';
//   const networks = await command('list_networks', { request: { db_path } });
//
// A failed command rejects with its error text (a string); errorMessage()
// turns any rejection into that text.
import { bridge } from '../instance';
import type { AssistantCommands } from './assistant';
import type { AttributeCommands } from './attributes';
import type { BackendCommands } from './backend';
import type { CarrierCommands } from './carriers';
import type { ComponentCommands } from './components';
import type { FileCommands } from './files';
import type { GeneratedCommands } from './generated';
import type { NetworkCommands } from './networks';
import type { ResultCommands } from './results';
import type { SettingsCommands } from './settings';

/** The refined entries. */
export interface TypedCommands
  extends NetworkCommands,
    ComponentCommands,
    AttributeCommands,
    CarrierCommands,
    ResultCommands,
    BackendCommands,
    FileCommands,
    SettingsCommands,
    AssistantCommands {}

/** Every registered command: its refined entry where there is one, else the generated one. */
export interface Commands extends TypedCommands, Omit<GeneratedCommands, keyof TypedCommands> {}

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]['args'];
export type CommandResult<C extends CommandName> = Commands[C]['result'];

/** The argument list of a command: none for the commands that take none. */
export type CommandParams<C extends CommandName> = CommandArgs<C> extends void ? [] : [args: CommandArgs<C>];

/** Calls a native command by name; rejects with its error text. */
export function command<C extends CommandName>(name: C, ...params: CommandParams<C>): Promise<CommandResult<C>> {
  const args = (params[0] ?? {}) as Record<string, unknown>;
  return bridge().invoke<CommandResult<C>>(name, args);
}

/** The text of a rejection: a command's error text, or an Error's message. */
export function errorMessage(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

export type * from './records';
export * from './kinds';
export type { UpdateComponentRequest, ListComponentsRequest } from './components';
export type { CreateComponentRequest } from './generated';
export type { CreateCarrierRequest, UpdateCarrierRequest } from './carriers';
export type { TimeseriesPointSent } from './generated';
export type { HttpMethod, JobRecord } from './backend';
export type { FileFilter } from './files';
export type { UserSettingKey } from './settings';
export type { AssistantKey, ChatMessage, QuickQuestionType } from './assistant';
