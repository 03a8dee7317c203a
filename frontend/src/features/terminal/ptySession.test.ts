import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { attachPtySession, type Emulator } from './ptySession';

// An emulator of the test's own: typing, resizing and what was written.
function fakeEmulator() {
  let data: ((d: string) => void) | null = null;
  let resize: ((s: { cols: number; rows: number }) => void) | null = null;
  const written: string[] = [];
  // The emulator's callbacks for written data it has not processed yet.
  const processing: Array<() => void> = [];
  const emulator: Emulator = {
    cols: 100,
    rows: 30,
    onData: (fn) => ((data = fn), { dispose: () => (data = null) }),
    onResize: (fn) => ((resize = fn), { dispose: () => (resize = null) }),
    write: (d, taken) => {
      written.push(d);
      if (taken) processing.push(taken);
    },
  };
  const process = () => processing.splice(0).forEach((taken) => taken());
  return {
    emulator,
    written,
    process,
    type: (d: string) => data?.(d),
    resize: (cols: number, rows: number) => resize?.({ cols, rows }),
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

let fake: FakeBridge;
beforeEach(() => {
  fake = installFakeBridge();
  fake.handle('create_pty', () => 'p1');
  fake.handle('write_to_pty', () => null);
  fake.handle('resize_pty', () => null);
  fake.handle('destroy_pty', () => null);
  fake.handle('ack_pty_output', () => null);
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  installBridge(null);
  vi.restoreAllMocks();
});

describe('a terminal session', () => {
  it('sends each keystroke once and in order: one write at a time, what is typed meanwhile going with the next', async () => {
    const answers: Array<() => void> = [];
    fake.handle('write_to_pty', () => new Promise<null>((r) => answers.push(() => r(null))));
    const written = () => fake.calls('write_to_pty').map((c) => c.args.data);
    const t = fakeEmulator();
    const end = attachPtySession(t.emulator);
    t.type('e');
    t.type('c');
    await settle();
    await settle();
    expect(fake.calls('create_pty')[0].args).toEqual({ cols: 100, rows: 30 });
    // Typed before the session answered.
    expect(written()).toEqual(['ec']);
    t.type('h');
    t.type('o');
    t.type('\r');
    // The first write is still on its way: the next waits for it.
    expect(written()).toEqual(['ec']);
    answers[0]();
    await settle();
    expect(written()).toEqual(['ec', 'ho\r']);
    answers[1]();
    await settle();
    t.type('x');
    expect(written()).toEqual(['ec', 'ho\r', 'x']);
    end();
  });

  it('goes on writing after a write failed', async () => {
    let failures = 1;
    fake.handle('write_to_pty', () => {
      if (failures-- > 0) throw 'Failed to write to pty: Input/output error';
      return null;
    });
    const t = fakeEmulator();
    const end = attachPtySession(t.emulator);
    await settle();
    await settle();
    t.type('a');
    await settle();
    t.type('b');
    expect(fake.calls('write_to_pty').map((c) => c.args.data)).toEqual(['a', 'b']);
    end();
  });

  it('is listening for output before it first resizes the session, so early output reaches the emulator', async () => {
    const t = fakeEmulator();
    const end = attachPtySession(t.emulator);
    await settle();
    await settle();
    const resize = fake.calls().findIndex((c) => c.cmd === 'resize_pty');
    expect(resize).toBeGreaterThan(fake.calls().findIndex((c) => c.cmd === 'create_pty'));
    expect(fake.calls('resize_pty')[0].args).toEqual({ ptyId: 'p1', cols: 100, rows: 30 });
    fake.fire('pty-output-p1', '$ ');
    fake.fire('pty-output-p2', 'not mine');
    expect(t.written).toEqual(['$ ']);
    t.resize(120, 40);
    expect(fake.calls('resize_pty')[1].args).toEqual({ ptyId: 'p1', cols: 120, rows: 40 });
    end();
    expect(fake.calls('destroy_pty').map((c) => c.args)).toEqual([{ ptyId: 'p1' }]);
    fake.fire('pty-output-p1', 'after');
    t.type('x');
    expect(t.written).toEqual(['$ ']);
    expect(fake.calls('write_to_pty')).toHaveLength(0);
  });

  it('acknowledges output once the emulator has taken it, one acknowledgement at a time', async () => {
    const answers: Array<() => void> = [];
    fake.handle('ack_pty_output', () => new Promise<null>((r) => answers.push(() => r(null))));
    const acks = () => fake.calls('ack_pty_output').map((c) => c.args);
    const t = fakeEmulator();
    const end = attachPtySession(t.emulator);
    await settle();
    await settle();
    fake.fire('pty-output-p1', 'y\r\n'.repeat(1000));
    // Written, not processed yet: nothing to acknowledge.
    expect(acks()).toEqual([]);
    t.process();
    await settle();
    expect(acks()).toEqual([{ ptyId: 'p1', length: 3000 }]);
    // While that acknowledgement is on its way, what is taken waits and goes in one.
    fake.fire('pty-output-p1', '€😀');
    fake.fire('pty-output-p1', 'abc');
    t.process();
    expect(acks()).toHaveLength(1);
    answers[0]();
    await settle();
    await settle();
    expect(acks()).toEqual([
      { ptyId: 'p1', length: 3000 },
      { ptyId: 'p1', length: 6 }, // the page's own count: € one code unit, the emoji two
    ]);
    // Taken after the panel went: not acknowledged.
    fake.fire('pty-output-p1', 'late');
    end();
    answers[1]();
    t.process();
    await settle();
    expect(acks()).toHaveLength(2);
  });

  it('sends a failed acknowledgement again with the next, so the native side does not hold the output back', async () => {
    let fail = true;
    fake.handle('ack_pty_output', () => (fail ? Promise.reject(new Error('connection reset')) : null));
    const acks = () => fake.calls('ack_pty_output').map((c) => c.args);
    const t = fakeEmulator();
    const end = attachPtySession(t.emulator);
    await settle();
    await settle();
    fake.fire('pty-output-p1', 'abc');
    t.process();
    await settle();
    await settle();
    fail = false;
    fake.fire('pty-output-p1', 'de');
    t.process();
    await settle();
    await settle();
    expect(acks().at(-1)).toEqual({ ptyId: 'p1', length: 5 });
    end();
  });

  it('a session that answers after the panel went is destroyed at once and never subscribed', async () => {
    let answer: (id: string) => void = () => {};
    fake.handle('create_pty', () => new Promise<string>((r) => (answer = r)));
    const t = fakeEmulator();
    const end = attachPtySession(t.emulator);
    await settle();
    end();
    answer('late');
    await settle();
    await settle();
    expect(fake.calls('destroy_pty').map((c) => c.args)).toEqual([{ ptyId: 'late' }]);
    fake.fire('pty-output-late', 'x');
    expect(t.written).toEqual([]);
  });

  it('shows why the session could not be created', async () => {
    fake.handle('create_pty', () => {
      throw 'Failed to open pty: out of ptys';
    });
    const t = fakeEmulator();
    attachPtySession(t.emulator);
    await settle();
    await settle();
    expect(t.written).toEqual(['\r\nFailed to create terminal session\r\n', 'Error: Failed to open pty: out of ptys\r\n']);
  });
});
