import { describe, expect, it } from 'vitest';
import { EventStreamParser } from './sse';

describe('EventStreamParser', () => {
  it.each([
    ['one event', ['data: x\n\n'], ['x']],
    ['comments and unknown fields', [': keep-alive\n\nevent: e\nid: 1\ndata: y\n\n'], ['y']],
    ['multi-line data', ['data: a\ndata: b\n\n'], ['a\nb']],
    ['no space after the colon', ['data:z\n\n'], ['z']],
    ['a CRLF split between chunks', ['data: c\r', '\n\r\n'], ['c']],
    ['an unfinished event', ['data: late\n'], []],
  ])('%s', (_, chunks, expected) => {
    const parser = new EventStreamParser();
    expect(chunks.flatMap((c) => parser.push(c))).toEqual(expected);
  });
});
