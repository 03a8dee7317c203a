// Running the real executable for the end-to-end tests: a temporary HOME,
// the process with its output collected, and the log file it writes.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

export const BINARY =
  process.env.VOLTARYNE_BINARY ?? path.resolve(import.meta.dirname, '..', '..', 'build', 'bin', 'voltaryne');

// One line of the application log, as every sink writes it.
export const LOG_LINE = /^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[[^\]\s]+\]\[(ERROR|WARN|INFO|DEBUG)\] .*$/;

export function makeHome() {
  const home = mkdtempSync(path.join(tmpdir(), 'voltaryne-e2e-'));
  return {
    path: home,
    env: {
      HOME: home,
      XDG_DATA_HOME: path.join(home, '.local', 'share'),
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      XDG_STATE_HOME: path.join(home, '.local', 'state'),
    },
    logFile: path.join(home, '.local', 'share', 'com.voltaryne.desktop', 'logs', 'app.log'),
    readLog() {
      return existsSync(this.logFile) ? readFileSync(this.logFile, 'utf8') : '';
    },
    remove() {
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// Starts the executable; `exited` resolves with {code, signal} when it ends.
export function start(args, env) {
  const child = spawn(BINARY, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const output = { stdout: '', stderr: '' };
  child.stdout.setEncoding('utf8').on('data', (d) => (output.stdout += d));
  child.stderr.setEncoding('utf8').on('data', (d) => (output.stderr += d));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { child, output, exited };
}

export async function waitFor(what, check, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Ends the process as a user's close would, and waits for it.
export async function stop(started, timeoutMs = 20000) {
  started.child.kill('SIGTERM');
  const timer = setTimeout(() => started.child.kill('SIGKILL'), timeoutMs);
  const result = await started.exited;
  clearTimeout(timer);
  return result;
}
