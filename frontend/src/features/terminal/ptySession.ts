// One terminal session bound to an emulator: the session is created with the
// emulator's size, typed input goes to it (each keystroke once, in order,
// also what was typed before the session answered), its output is written
// into the emulator, and resizes follow. The native side runs each write on
// its own worker, so two writes on their way at once could reach the shell
// in either order: one write is sent at a time, and what is typed meanwhile
// goes with the next one. The output subscription is in place
// before the session is first written to or resized, which is when the
// native side starts sending what the shell has printed so far, so no early
// output (the prompt) is lost.
//
// The page acknowledges the output once the emulator has taken it (its write
// callback): the native side stops reading the terminal while too much is on
// its way unacknowledged, so a flood (`yes`) slows the program down instead of
// piling up in the page, and Ctrl+C and the next prompt come through. One
// acknowledgement is on its way at a time; what is taken meanwhile goes with
// the next.
import { command, errorMessage, listen, ptyOutputEvent, type UnlistenFn } from '@/bridge';

export interface Disposable {
  dispose(): void;
}

/** What the session needs of the terminal emulator (xterm.js's Terminal has it). */
export interface Emulator {
  readonly cols: number;
  readonly rows: number;
  onData(listener: (data: string) => void): Disposable;
  onResize(listener: (size: { cols: number; rows: number }) => void): Disposable;
  /** `taken` is called once the emulator has processed the data. */
  write(data: string, taken?: () => void): void;
}

/** Starts the session; answers the function that ends it. */
export function attachPtySession(emulator: Emulator): () => void {
  let ended = false;
  let ptyId: string | null = null;
  let unlisten: UnlistenFn | null = null;
  // Typed and not sent yet: before the session answers, and while a write is on its way.
  let typed = '';
  let writing = false;
  // Output taken by the emulator and not acknowledged yet (UTF-16 code units).
  let taken = 0;
  let acknowledging = false;

  const acknowledge = () => {
    if (ptyId === null || acknowledging || taken === 0) return;
    const length = taken;
    taken = 0;
    acknowledging = true;
    command('ack_pty_output', { ptyId, length })
      .then(
        () => {
          acknowledging = false;
          acknowledge();
        },
        (error) => {
          // Sent again with the next output taken: a lost acknowledgement
          // would hold the terminal's output back.
          taken += length;
          acknowledging = false;
          console.error('Failed to acknowledge terminal output:', error);
        },
      );
  };

  const flush = () => {
    if (ptyId === null || writing || !typed) return;
    const data = typed;
    typed = '';
    writing = true;
    command('write_to_pty', { ptyId, data })
      .catch((error) => console.error('Failed to write to terminal:', error))
      .finally(() => {
        writing = false;
        flush();
      });
  };
  const input = emulator.onData((data) => {
    typed += data;
    flush();
  });
  const resize = emulator.onResize(({ cols, rows }) => {
    if (ptyId === null) return;
    void command('resize_pty', { ptyId, cols, rows }).catch((error) => console.error('Failed to resize terminal:', error));
  });

  void (async () => {
    let id: string;
    try {
      id = await command('create_pty', { cols: emulator.cols || 80, rows: emulator.rows || 24 });
    } catch (error) {
      if (!ended) {
        emulator.write('\r\nFailed to create terminal session\r\n');
        emulator.write(`Error: ${errorMessage(error)}\r\n`);
      }
      return;
    }
    const destroy = () =>
      void command('destroy_pty', { ptyId: id }).catch((error) => console.error('Failed to destroy terminal:', error));
    if (ended) return destroy();
    try {
      const stop = await listen<string>(ptyOutputEvent(id), (event) => {
        const text = event.payload;
        emulator.write(text, () => {
          if (ended) return;
          taken += text.length;
          acknowledge();
        });
      });
      if (ended) {
        stop();
        return destroy();
      }
      unlisten = stop;
    } catch (error) {
      console.error('Failed to listen to terminal output:', error);
    }
    ptyId = id;
    acknowledge();
    // Tells the session its size; from here on its output flows.
    void command('resize_pty', { ptyId: id, cols: emulator.cols || 80, rows: emulator.rows || 24 }).catch((error) =>
      console.error('Failed to resize terminal:', error),
    );
    flush();
  })();

  return () => {
    ended = true;
    input.dispose();
    resize.dispose();
    unlisten?.();
    unlisten = null;
    if (ptyId !== null) {
      const id = ptyId;
      ptyId = null;
      void command('destroy_pty', { ptyId: id }).catch((error) => console.error('Failed to destroy terminal:', error));
    }
  };
}
