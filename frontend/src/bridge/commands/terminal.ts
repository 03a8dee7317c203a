// Terminal sessions; output arrives as "pty-output-{id}" events.
export interface TerminalCommands {
  /** Answers the new session's identifier. */
  create_pty: { args: { cols: number; rows: number }; result: string };
  write_to_pty: { args: { ptyId: string; data: string }; result: null };
  resize_pty: { args: { ptyId: string; cols: number; rows: number }; result: null };
  /** The emulator has taken `length` more of the output (UTF-16 code units). */
  ack_pty_output: { args: { ptyId: string; length: number }; result: null };
  destroy_pty: { args: { ptyId: string }; result: null };
}
