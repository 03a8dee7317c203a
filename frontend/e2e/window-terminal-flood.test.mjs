// A flood in the window's terminal under Xvfb: `yes` for 10 s, then Ctrl+C.
// The shell takes the next command (it writes a file, which shows the keys
// got through once the flood ended), the window shows "^C" and the prompt,
// and the web process's memory comes back to within 100 MiB of where it was.
// The figures are printed; waits are bounded, never timed. The terminal is
// read and typed into in the window's own page (WebKitWebDriver).
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { makeHome, openWindow, startXvfb, stop, TERMINAL_ENV, TERMINAL_PROMPT, waitFor } from './support.mjs';

const MiB = 1024 * 1024;

let xvfb;
let home;

before(async () => {
  xvfb = await startXvfb();
  home = makeHome();
});

after(async () => {
  xvfb?.stop();
  await home?.remove();
});

// The resident memory of the window's web process (WebKit's child that runs the page).
function webProcessRss(pid) {
  const children = readdirSync(`/proc/${pid}/task`).flatMap((task) =>
    readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim().split(/\s+/).filter(Boolean),
  );
  for (const child of children) {
    if (!readFileSync(`/proc/${child}/comm`, 'utf8').startsWith('WebKitWebProces')) continue;
    return Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${child}/status`, 'utf8'))[1]) * 1024;
  }
  throw new Error('no web process');
}

// The terminal's rows as the window's page shows them.
const rows = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('[data-testid="terminal-panel"] .xterm-rows > div')].map((row) => row.textContent.replace(/\u00a0/g, ' ').trimEnd()),
  );

test('yes for 10 s in the window’s terminal, then Ctrl+C: the shell answers and the web process lets go', async () => {
  const env = { ...process.env, ...home.env, ...TERMINAL_ENV };
  const { app, page, shot } = await openWindow(home, xvfb.display, env);
  try {
    await page.press('Control+J');
    await page.clickOn({ role: 'tab', name: /Terminal/ });
    await waitFor('the shell’s prompt', async () => (await rows(page)).some((r) => r.startsWith(TERMINAL_PROMPT.trimEnd())), 120000);
    await page.clickOn({ css: '[data-testid="terminal-panel"] .xterm-screen' });
    shot('window-flood-prompt.png');
    const before = webProcessRss(app.child.pid);

    await page.type('yes flood-line\n');
    await waitFor('the flood', async () => (await rows(page)).filter((r) => r === 'flood-line').length > 5, 60000);
    // The flood runs for a while: that is the load under test, not a wait for something.
    await sleep(10000);
    const during = webProcessRss(app.child.pid);
    shot('window-flood-running.png');

    const interrupted = performance.now();
    await page.press('Control+C');
    const done = path.join(home.path, 'after-flood');
    const command = `echo done-$((6*7)) > ${done}`;
    await page.type(`${command}\n`);
    await waitFor('the command after the flood', () => existsSync(done) && readFileSync(done, 'utf8') === 'done-42\n', 120000);
    const answeredAfterMs = Math.round(performance.now() - interrupted);
    // The window shows the interruption, the command after it and the next prompt.
    const shown = await waitFor('the prompt after the command', async () => {
      const lines = await rows(page);
      const at = lines.findIndex((l) => l.endsWith(command));
      return at >= 0 && lines[at + 1] === TERMINAL_PROMPT.trimEnd() && lines;
    }, 60000);
    assert.ok(shown.some((l) => l.includes('^C')), shown.join('\n'));
    shot('window-flood-interrupted.png');

    const settled = await waitFor('the web process’s memory back near where it was', () => {
      const now = webProcessRss(app.child.pid);
      return now - before < 100 * MiB && now;
    }, 120000).catch(() => webProcessRss(app.child.pid));
    console.log(
      `window terminal flood: web process ${(before / MiB).toFixed(0)} MiB before, ${(during / MiB).toFixed(0)} MiB after 10 s of yes, ` +
        `${(settled / MiB).toFixed(0)} MiB after Ctrl+C; the next command ran ${answeredAfterMs} ms after Ctrl+C`,
    );
    assert.ok(settled - before < 100 * MiB, `the web process grew by ${((settled - before) / MiB).toFixed(0)} MiB`);
  } finally {
    const { code } = await stop(app);
    assert.equal(code, 0, app.output.stderr);
  }
});
