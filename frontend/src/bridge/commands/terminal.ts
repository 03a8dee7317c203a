// Terminal sessions; output arrives as "pty-output-{id}" events.
export interface TerminalCommands {
  /** Answers the new session's identifier. */
  create_pty: { args: { cols: number; rows: number }; result: string };
  write_to_pty: { args: { ptyId: string; data: string }; result: null };
  resize_pty: { args: { ptyId: string; cols: number; rows: number }; result: null };
  destroy_pty: { args: { ptyId: string }; result: null };
}
