import { Placeholder } from '@/components/Placeholder';

export function TerminalPanel() {
  return (
    <Placeholder title="Terminal" testId="terminal-placeholder">
      A shell session inside the window, opened while this tab is shown and ended when it is left.
    </Placeholder>
  );
}
