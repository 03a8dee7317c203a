// The terminal panel: xterm.js fitted to the panel over one terminal
// session, which lives exactly as long as the panel is mounted.
import { FitAddon } from '@xterm/addon-fit';
import { WebLinksAddon } from '@xterm/addon-web-links';
import { Terminal } from '@xterm/xterm';
import '@xterm/xterm/css/xterm.css';
import { useEffect, useRef, type MutableRefObject } from 'react';
import { shell } from '@/bridge';
import { attachPtySession } from './ptySession';
import { TERMINAL_THEMES } from './terminalTheme';

export const SETTLE_MS = 100;

// Lines the emulator keeps above the screen: a flood keeps only its end.
export const SCROLLBACK_LINES = 1000;

/** What the panel's header asks of the terminal. */
export interface TerminalControls {
  /** Clears the screen and the scroll-back; the line with the cursor (the prompt) stays. */
  clear(): void;
}

export interface TerminalPanelProps {
  theme?: 'light' | 'dark';
  isActive?: boolean;
  /** Set while the terminal is shown. */
  controls?: MutableRefObject<TerminalControls | null>;
}

export function TerminalPanel({ theme = 'dark', isActive = true, controls }: TerminalPanelProps) {
  const host = useRef<HTMLDivElement>(null);
  const terminal = useRef<Terminal | null>(null);
  const fit = useRef<FitAddon | null>(null);
  const themeRef = useRef(theme);
  themeRef.current = theme;

  useEffect(() => {
    if (!host.current) return;
    const term = new Terminal({
      cursorBlink: true,
      fontSize: 12,
      lineHeight: 1.2,
      letterSpacing: 0,
      fontFamily: 'SF Mono, Monaco, Inconsolata, "Roboto Mono", Consolas, "Courier New", monospace',
      theme: TERMINAL_THEMES[themeRef.current],
      scrollback: SCROLLBACK_LINES,
      rightClickSelectsWord: true,
      macOptionIsMeta: true,
      allowProposedApi: true,
    });
    const fitAddon = new FitAddon();
    term.loadAddon(fitAddon);
    term.loadAddon(new WebLinksAddon((_event, uri) => void shell.open(uri).catch((e) => console.error('Failed to open link:', e))));
    term.open(host.current);
    term.focus();
    terminal.current = term;
    fit.current = fitAddon;

    let endSession: (() => void) | null = null;
    const ready = setTimeout(() => {
      try {
        fitAddon.fit();
      } catch (error) {
        console.warn('Failed to fit the terminal:', error);
      }
      term.focus();
      endSession = attachPtySession(term);
    }, SETTLE_MS);

    let refit: ReturnType<typeof setTimeout> | null = null;
    const onWindowResize = () => {
      if (refit) clearTimeout(refit);
      refit = setTimeout(() => {
        try {
          fitAddon.fit();
        } catch (error) {
          console.warn('Failed to fit the terminal:', error);
        }
      }, SETTLE_MS);
    };
    window.addEventListener('resize', onWindowResize);

    return () => {
      clearTimeout(ready);
      if (refit) clearTimeout(refit);
      window.removeEventListener('resize', onWindowResize);
      endSession?.();
      term.dispose();
      terminal.current = null;
      fit.current = null;
    };
  }, []);

  useEffect(() => {
    if (!controls) return;
    controls.current = { clear: () => terminal.current?.clear() };
    return () => {
      controls.current = null;
    };
  }, [controls]);

  // The colours change in place; the session and its scroll-back stay.
  useEffect(() => {
    if (terminal.current) terminal.current.options.theme = TERMINAL_THEMES[theme];
  }, [theme]);

  useEffect(() => {
    if (!isActive) return;
    const timer = setTimeout(() => terminal.current?.focus(), SETTLE_MS);
    return () => clearTimeout(timer);
  }, [isActive]);

  return (
    <div
      data-testid="terminal-panel"
      className="h-full w-full p-4"
      style={{ background: TERMINAL_THEMES[theme].background }}
      onClick={() => terminal.current?.focus()}
    >
      <div ref={host} className="h-full w-full" />
    </div>
  );
}
