// The drift check between refined and generated command types, on small
// records: each kind of disagreement is named by its path, and a proper
// refinement passes. Checked by the type check (tsc); the test only runs it.
import { describe, expectTypeOf, it } from 'vitest';
import type { AnswerDrift, ArgsDrift } from './contract';
import type { Refine, RefinementOf } from './refine';

interface Native {
  id: number;
  kind: string;
  note: string | null;
  parts: { value: number | null; label: string }[];
  extra: unknown;
}
type Narrowed = Refine<Native, { kind: 'a' | 'b'; extra: { Float: number } }>;

describe('answers', () => {
  it('a narrowing that keeps every field and its null agrees', () => {
    expectTypeOf<AnswerDrift<Narrowed, Native, 'x'>>().toEqualTypeOf<never>();
    expectTypeOf<AnswerDrift<Narrowed[] | null, Native[] | null, 'x'>>().toEqualTypeOf<never>();
  });
  it('names each disagreement by its path', () => {
    type Without<K extends keyof Native> = Omit<Native, K>;
    expectTypeOf<AnswerDrift<Without<'note'> & { note: string }, Native, 'x'>>().toEqualTypeOf<'x.note: nullability'>();
    expectTypeOf<AnswerDrift<Without<'id'> & { ident: number }, Native, 'x'>>().toEqualTypeOf<'x: not the native type'>();
    expectTypeOf<AnswerDrift<Native & { more: number }, Native, 'x'>>().toEqualTypeOf<'x.more: not in the native record'>();
    expectTypeOf<
      AnswerDrift<Without<'parts'> & { parts: { value: number; label: string }[] }, Native, 'x'>
    >().toEqualTypeOf<'x.parts[].value: nullability'>();
    expectTypeOf<AnswerDrift<{ message: string }, string, 'cancel_job answer'>>().toEqualTypeOf<'cancel_job answer: not the native type'>();
    expectTypeOf<AnswerDrift<Native | null, Native, 'x'>>().toEqualTypeOf<'x: not the native type'>();
  });
  it('a map compares its values', () => {
    expectTypeOf<AnswerDrift<{ [k in 'BUS' | 'LOAD']?: number }, Record<string, number>, 'x'>>().toEqualTypeOf<never>();
    expectTypeOf<AnswerDrift<Record<string, number>, Record<string, number | null>, 'x'>>().toEqualTypeOf<'x{}: nullability'>();
  });
});

describe('arguments', () => {
  type NativeArgs = { dbPath: string; scenarioId?: number | null; request: { db_path: string; name?: string | null } };
  it('what the native side reads agrees, a key left out when it may be', () => {
    expectTypeOf<ArgsDrift<{ dbPath: string; request: { db_path: string } }, NativeArgs, 'x'>>().toEqualTypeOf<never>();
  });
  it('names a key the native side does not read, at any depth, and one it requires', () => {
    expectTypeOf<ArgsDrift<NativeArgs & { force: boolean }, NativeArgs, 'x'>>().toEqualTypeOf<'x.force: not read natively'>();
    expectTypeOf<
      ArgsDrift<{ dbPath: string; request: { db_path: string; title: string } }, NativeArgs, 'x'>
    >().toEqualTypeOf<'x.request.title: not read natively'>();
    expectTypeOf<ArgsDrift<{ request: { db_path: string } }, NativeArgs, 'x'>>().toEqualTypeOf<'x: not accepted natively'>();
  });
});

describe('refining a record', () => {
  it('may narrow a field, keeping its null', () => {
    expectTypeOf<{ kind: 'a'; note: 'n' | null }>().toMatchTypeOf<RefinementOf<Native, { kind: 'a'; note: 'n' | null }>>();
  });
  it('may not drop a null, name a field the record lacks, or widen one', () => {
    expectTypeOf<RefinementOf<Native, { note: string }>['note']>().toEqualTypeOf<never>();
    expectTypeOf<RefinementOf<Native, { missing: string }>['missing']>().toEqualTypeOf<never>();
    expectTypeOf<{ id: string }>().not.toMatchTypeOf<RefinementOf<Native, { id: string }>>();
  });
});
