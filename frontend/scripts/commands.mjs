// The page's command types, generated from the native side's own description
// of its command table (`voltaryne invoke --describe`).
//
//   node scripts/commands.mjs update BINARY   writes description.json and generated.ts
//   node scripts/commands.mjs check BINARY    fails, naming each difference, when the
//                                             binary's commands differ from the committed
//                                             description or generated.ts is stale
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const COMMANDS_DIR = join(dirname(fileURLToPath(import.meta.url)), '..', 'src', 'bridge', 'commands');
export const DESCRIPTION_FILE = join(COMMANDS_DIR, 'description.json');
export const GENERATED_FILE = join(COMMANDS_DIR, 'generated.ts');

/** A record's name as a TypeScript identifier. */
export function recordIdentifier(name) {
  return name.replace(/::/g, '_').replace(/[^A-Za-z0-9_]/g, '_');
}

// Which way a type travels. The native side reads what the page sends (a
// nullable key may be left out; a number must be finite) and writes what it
// answers (every key present, null for an absent value, and null for a
// floating-point number that is not finite: NaN in a stored timeseries, an
// undefined ratio).
const SENT = 'sent';
const ANSWERED = 'answered';

/** The TypeScript type of one described JSON type, as it travels `way`. */
export function tsType(type, way = ANSWERED, names = recordIdentifier) {
  if (typeof type === 'string') {
    switch (type) {
      case 'string':
        return 'string';
      case 'integer':
        return 'number';
      case 'number':
        return way === ANSWERED ? 'number | null' : 'number';
      case 'boolean':
        return 'boolean';
      case 'null':
        return 'null';
      default:
        return 'unknown';
    }
  }
  if (type === null) return 'unknown';
  const inner = (t) => tsType(t, way, names);
  if ('nullable' in type) {
    const text = inner(type.nullable);
    return text === 'unknown' || text.endsWith(' | null') ? text : `${text} | null`;
  }
  if ('array' in type) {
    const item = inner(type.array);
    return item.includes(' ') ? `(${item})[]` : `${item}[]`;
  }
  if ('map' in type) return `Record<string, ${inner(type.map)}>`;
  if ('tuple' in type) return `[${type.tuple.map(inner).join(', ')}]`;
  if ('record' in type) return names(type.record, way);
  return 'unknown'; // an opaque type: its form is written by hand
}

/** A described type as a reader sees it in a message. */
function typeText(type) {
  if (type && typeof type === 'object' && 'opaque' in type) return type.opaque;
  return tsType(type, SENT);
}

const isNullable = (type) => Boolean(type && typeof type === 'object' && 'nullable' in type);

// One key of an object type: a nullable key the page sends may be left out;
// one the native side answers is always there, null when absent.
function member(key, type, way, names) {
  const name = /^[A-Za-z_$][A-Za-z0-9_$]*$/.test(key) ? key : JSON.stringify(key);
  const optional = way === SENT && isNullable(type);
  return `${name}${optional ? '?' : ''}: ${tsType(type, way, names)};`;
}

// The records a type names, and the records their fields name, each once.
function collectRecords(type, records, into) {
  if (!type || typeof type !== 'object') return;
  if ('record' in type) {
    if (into.has(type.record)) return;
    into.add(type.record);
    for (const field of records[type.record]?.fields ?? []) collectRecords(field.type, records, into);
    return;
  }
  for (const kind of ['nullable', 'array', 'map']) if (kind in type) collectRecords(type[kind], records, into);
  if ('tuple' in type) for (const t of type.tuple) collectRecords(t, records, into);
}

/** The records the page sends and those the native side answers (a record may be both). */
export function recordWays(description) {
  const sent = new Set();
  const answered = new Set();
  for (const command of Object.values(description.commands)) {
    for (const arg of command.args ?? []) if (!arg.supplied) collectRecords(arg.type, description.records, sent);
    collectRecords(command.result, description.records, answered);
  }
  return { sent, answered };
}

// A value as a TypeScript literal: strings in single quotes, as the page writes them.
function literal(value) {
  if (typeof value === 'string') return `'${value.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}'`;
  return JSON.stringify(value);
}

const constName = (name) => name.replace(/([a-z])([A-Z])/g, '$1_$2').toUpperCase();

/**
 * The value sets (the native side's fixed tables): a set of strings becomes
 * a union; a table of rows (the component kinds) a constant array of its
 * rows, the type of one row, and a union of each string column that names a
 * row ("type", "key").
 */
function valueSets(values) {
  const out = [];
  for (const [name, set] of Object.entries(values)) {
    if (set.every((v) => typeof v === 'string')) {
      out.push(`export type ${name} = ${set.map(literal).join(' | ')};`, '');
      continue;
    }
    const table = `${constName(name)}S`;
    out.push(`export const ${table} = [`);
    for (const row of set)
      out.push(`  { ${Object.entries(row).map(([k, v]) => `${k}: ${literal(v)}`).join(', ')} },`);
    out.push('] as const;', `export type ${name} = (typeof ${table})[number];`);
    for (const [column, union] of Object.entries(VALUE_UNIONS[name] ?? {}))
      out.push(`export type ${union} = ${name}['${column}'];`);
    out.push('');
  }
  return out;
}

// The unions named after a table's columns.
const VALUE_UNIONS = { ComponentKind: { type: 'ComponentType', key: 'ComponentKey' } };

/** The text of generated.ts for a description. */
export function generate(description) {
  const { sent, answered } = recordWays(description);
  // A record that travels both ways has two forms: the answer's under its own
  // name, the sent one under the name + "Sent".
  const both = (name) => sent.has(name) && answered.has(name);
  const names = (name, way) => `${recordIdentifier(name)}${way === SENT && both(name) ? 'Sent' : ''}`;
  const out = [
    '// Generated by scripts/commands.mjs from `voltaryne invoke --describe`',
    '// (description.json beside this file): do not edit. Run',
    '//   node scripts/commands.mjs update ../build/bin/voltaryne-describe',
    '// after changing a command or a record on the native side.',
    '//',
    '// What the native side answers has every key, null for an absent value',
    '// and for a number that is not finite; what the page sends may leave a',
    '// nullable key out. The value sets (the component kinds, the job statuses,',
    "// the attributes' data types) are the native side's own tables.",
    '',
  ];
  for (const [name, record] of Object.entries(description.records)) {
    const ways = answered.has(name) || !sent.has(name) ? [ANSWERED] : [];
    if (sent.has(name)) ways.push(SENT);
    for (const way of ways) {
      out.push(`export interface ${names(name, way)} {`);
      for (const field of record.fields) out.push(`  ${member(field.key, field.type, way, names)}`);
      out.push('}', '');
    }
  }
  out.push(...valueSets(description.values ?? {}));
  out.push('/** Every registered command: the keys the page sends, and the answer. */');
  out.push('export interface GeneratedCommands {');
  for (const [name, command] of Object.entries(description.commands)) {
    const args = (command.args ?? []).filter((arg) => !arg.supplied);
    const argsText = args.length === 0 ? 'void' : `{ ${args.map((arg) => member(arg.key, arg.type, SENT, names)).join(' ')} }`;
    out.push(`  ${name}: { args: ${argsText}; result: ${tsType(command.result ?? 'any', ANSWERED, names)} };`);
  }
  out.push('}', '');
  return out.join('\n');
}

// The differences between two lists of named, typed entries (a command's
// arguments, a record's fields): what was added, removed, renamed or retyped.
function compareEntries(where, what, before, after) {
  const out = [];
  const beforeKeys = new Map(before.map((e) => [e.key, e]));
  const afterKeys = new Map(after.map((e) => [e.key, e]));
  const removed = before.filter((e) => !afterKeys.has(e.key));
  const added = after.filter((e) => !beforeKeys.has(e.key));
  if (removed.length === 1 && added.length === 1) {
    out.push(`${where}: ${what} renamed: \`${removed[0].key}\` -> \`${added[0].key}\``);
  } else {
    for (const e of removed) out.push(`${where}: ${what} removed: \`${e.key}\``);
    for (const e of added) out.push(`${where}: ${what} added: \`${e.key}\``);
  }
  for (const e of after) {
    const old = beforeKeys.get(e.key);
    if (!old) continue;
    if (JSON.stringify(old.type) !== JSON.stringify(e.type))
      out.push(`${where}: ${what} \`${e.key}\` type changed: ${typeText(old.type)} -> ${typeText(e.type)}`);
    if (Boolean(old.supplied) !== Boolean(e.supplied))
      out.push(`${where}: ${what} \`${e.key}\` is now ${e.supplied ? 'supplied by the application' : 'sent by the page'}`);
  }
  return out;
}

// The names one side has and the other lacks: "command added: x", ...
function compareNames(what, before, after) {
  return [
    ...Object.keys(after).filter((name) => !(name in before)).map((name) => `${what} added: ${name}`),
    ...Object.keys(before).filter((name) => !(name in after)).map((name) => `${what} removed: ${name}`),
  ];
}

/** Every difference between a committed description and the binary's, one line each. */
export function compare(committed, actual) {
  const out = compareNames('command', committed.commands, actual.commands);
  for (const [name, now] of Object.entries(actual.commands)) {
    const was = committed.commands[name];
    if (!was) continue;
    if (was.mode !== now.mode) out.push(`${name}: mode changed: ${was.mode} -> ${now.mode}`);
    out.push(...compareEntries(name, 'key', was.args ?? [], now.args ?? []));
    if (JSON.stringify(was.result) !== JSON.stringify(now.result))
      out.push(`${name}: result type changed: ${typeText(was.result)} -> ${typeText(now.result)}`);
  }
  out.push(...compareNames('record', committed.records, actual.records));
  out.push(...compareNames('value set', committed.values ?? {}, actual.values ?? {}));
  for (const [name, now] of Object.entries(actual.values ?? {})) {
    const was = committed.values?.[name];
    if (was && JSON.stringify(was) !== JSON.stringify(now)) out.push(`value set ${name} changed`);
  }
  for (const [name, now] of Object.entries(actual.records)) {
    const was = committed.records[name];
    if (was) out.push(...compareEntries(`record ${name}`, 'field', was.fields, now.fields));
  }
  return out;
}

function describe(binary) {
  return JSON.parse(execFileSync(binary, ['invoke', '--describe'], { encoding: 'utf8', maxBuffer: 64 << 20 }));
}

function main([mode, binary]) {
  if (!['update', 'check'].includes(mode) || !binary) {
    process.stderr.write('usage: node scripts/commands.mjs update|check BINARY (build/bin/voltaryne-describe, or voltaryne)\n');
    return 2;
  }
  const actual = describe(binary);
  if (mode === 'update') {
    writeFileSync(DESCRIPTION_FILE, `${JSON.stringify(actual, null, 1)}\n`);
    writeFileSync(GENERATED_FILE, generate(actual));
    return 0;
  }
  const committed = JSON.parse(readFileSync(DESCRIPTION_FILE, 'utf8'));
  const problems = compare(committed, actual);
  if (readFileSync(GENERATED_FILE, 'utf8') !== generate(committed))
    problems.push('generated.ts does not match description.json');
  if (problems.length === 0) return 0;
  process.stderr.write(
    `The native commands differ from the page's generated command types:\n${problems.map((p) => `  ${p}\n`).join('')}` +
      'Run `node scripts/commands.mjs update ../build/bin/voltaryne-describe` in frontend/ and commit the result.\n',
  );
  return 1;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) process.exitCode = main(process.argv.slice(2));
