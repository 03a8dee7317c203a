// The drift check between the native command table and the page's generated
// command types: each kind of change is named, and the types follow the
// description.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { compare, generate } from './commands.mjs';

const fixture = () => ({
  commands: {
    create_component: {
      mode: 'task',
      args: [
        { key: 'app', type: null, supplied: true },
        { key: 'request', type: { record: 'CreateComponentRequest' }, supplied: false },
      ],
      result: 'integer',
    },
    get_component: {
      mode: 'task',
      args: [
        { key: 'dbPath', type: 'string', supplied: false },
        { key: 'scenarioId', type: { nullable: 'integer' }, supplied: false },
      ],
      result: { array: { nullable: 'number' } },
    },
  },
  records: {
    CreateComponentRequest: {
      fields: [
        { key: 'db_path', type: 'string', optional: false },
        { key: 'description', type: { nullable: 'string' }, optional: true },
      ],
    },
  },
});

test('an unchanged description has no differences', () => {
  assert.deepEqual(compare(fixture(), fixture()), []);
});

test('each change on the native side is named', () => {
  const cases = [
    [
      'a renamed key',
      (d) => (d.commands.get_component.args[0].key = 'db_path'),
      ['get_component: key renamed: `dbPath` -> `db_path`'],
    ],
    [
      'a renamed record field',
      (d) => (d.records.CreateComponentRequest.fields[0].key = 'path'),
      ['record CreateComponentRequest: field renamed: `db_path` -> `path`'],
    ],
    [
      'a changed key type',
      (d) => (d.commands.get_component.args[1].type = 'string'),
      ['get_component: key `scenarioId` type changed: number | null -> string'],
    ],
    [
      'an added command',
      (d) => (d.commands.delete_component = { mode: 'task', args: [], result: 'null' }),
      ['command added: delete_component'],
    ],
    ['a removed command', (d) => delete d.commands.get_component, ['command removed: get_component']],
    [
      'an added key',
      (d) => d.commands.get_component.args.push({ key: 'networkId', type: 'integer', supplied: false }),
      ['get_component: key added: `networkId`'],
    ],
    ['a changed result', (d) => (d.commands.create_component.result = 'string'), ['create_component: result type changed: number -> string']],
    ['a changed mode', (d) => (d.commands.create_component.mode = 'sync'), ['create_component: mode changed: task -> sync']],
  ];
  for (const [what, change, expected] of cases) {
    const actual = fixture();
    change(actual);
    assert.deepEqual(compare(fixture(), actual), expected, what);
  }
});

test('the generated types leave out what the application supplies; sent keys may be left out, answered ones are null', () => {
  const description = fixture();
  description.records.Point = {
    fields: [
      { key: 'value', type: 'number', optional: false },
      { key: 'period', type: 'integer', optional: false },
      { key: 'note', type: { nullable: 'string' }, optional: true },
    ],
  };
  description.commands.get_points = { mode: 'task', args: [], result: { array: { record: 'Point' } } };
  description.commands.set_points = {
    mode: 'task',
    args: [{ key: 'points', type: { array: { record: 'Point' } }, supplied: false }],
    result: 'null',
  };
  const text = generate(description);
  const cases = [
    ['supplied arguments are left out', /create_component: \{ args: \{ request: CreateComponentRequest; \}; result: number \};/],
    ['a nullable argument may be left out', /get_component: \{ args: \{ dbPath: string; scenarioId\?: number \| null; \}; result: \(number \| null\)\[\] \};/],
    ['a record only sent keeps optional keys', /export interface CreateComponentRequest \{\n {2}db_path: string;\n {2}description\?: string \| null;\n\}/],
    [
      'an answered record has every key, null for an absent value or a number that is not finite',
      /export interface Point \{\n {2}value: number \| null;\n {2}period: number;\n {2}note: string \| null;\n\}/,
    ],
    ['a record sent as well has a sent form', /export interface PointSent \{\n {2}value: number;\n {2}period: number;\n {2}note\?: string \| null;\n\}/],
    ['commands name the form of their way', /get_points: \{ args: void; result: Point\[\] \};\n {2}set_points: \{ args: \{ points: PointSent\[\]; \}; result: null \};/],
  ];
  for (const [what, pattern] of cases) assert.match(text, pattern, what);
});

test('the value sets become unions and a table of kinds; a change to one is named', () => {
  const description = fixture();
  description.values = {
    JobStatus: ['pending', 'done'],
    ComponentKind: [
      { type: 'BUS', key: 'bus', list_name: 'buses', plural: 'Buses' },
      { type: 'UNMET_LOAD', key: 'unmet_load', list_name: null, plural: 'Unmet Loads' },
    ],
  };
  const text = generate(description);
  assert.match(text, /export type JobStatus = 'pending' \| 'done';/);
  assert.match(text, /export const COMPONENT_KINDS = \[\n {2}\{ type: 'BUS', key: 'bus', list_name: 'buses', plural: 'Buses' \},\n/);
  assert.match(text, /list_name: null/);
  assert.match(text, /export type ComponentType = ComponentKind\['type'\];\nexport type ComponentKey = ComponentKind\['key'\];/);

  const relabelled = structuredClone(description);
  relabelled.values.ComponentKind[1].plural = 'Unmet loads';
  delete relabelled.values.JobStatus;
  assert.deepEqual(compare(description, relabelled), ['value set removed: JobStatus', 'value set ComponentKind changed']);
});
