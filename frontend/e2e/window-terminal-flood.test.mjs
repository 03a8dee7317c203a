// A flood in the window's terminal under Xvfb: `yes` for 10 s, then Ctrl+C.
// The shell takes the next command (it writes a file, which shows the keys
// got through once the flood ended), the window shows "^C" and the prompt,
// and the web process's memory comes back to within 100 MiB of where it was.
// The figures are printed; waits are bounded, never timed.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { countPixels, makeHome, openWindow, startXvfb, stop, waitFor } from './support.mjs';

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

function bottomTabsRow(image) {
  for (let y = Math.round(image.height * 0.5); y < image.height - 30; y++) {
    if (countPixels(image, { left: 270, right: 330, top: y, bottom: y + 1 }, (r, g, b) => r < 60 && g > 90 && g < 170 && b > 200) > 20) return y - 18;
  }
  return -1;
}

test('yes for 10 s in the window’s terminal, then Ctrl+C: the shell answers and the web process lets go', async () => {
  const env = { ...process.env, ...home.env, SHELL: '/bin/sh', PS1: 'flood-prompt> ' };
  const { app, xdotool, id, shot } = await openWindow(home, xvfb.display, env);
  try {
    xdotool('key', 'ctrl+j');
    const tabsY = await waitFor('the bottom area', () => {
      const y = bottomTabsRow(shot('window-flood-bottom.png'));
      return y > 0 && y;
    });
    xdotool('mousemove', '--window', id, '380', String(tabsY));
    xdotool('click', '1');
    const firstRow = { left: 250, right: 400, top: tabsY + 36, bottom: tabsY + 54 };
    const text = (r, g, b) => r < 120 && g < 120 && b < 120;
    await waitFor('the shell’s prompt', () => countPixels(shot('window-flood-prompt.png'), firstRow, text) > 30, 120000);
    xdotool('mousemove', '--window', id, '600', String(tabsY + 80));
    xdotool('click', '1');
    const cursorArea = { left: 250, right: 400, top: tabsY + 30, bottom: tabsY + 90 };
    const cursorBlue = (r, g, b) => r < 40 && g > 80 && g < 130 && b > 190;
    await waitFor('the terminal focused', () => countPixels(shot('window-flood-focused.png'), cursorArea, cursorBlue) > 70);
    const before = webProcessRss(app.child.pid);

    xdotool('type', '--delay', '20', 'yes flood-line\n');
    await sleep(10000);
    const during = webProcessRss(app.child.pid);
    shot('window-flood-running.png');

    const interrupted = Date.now();
    xdotool('key', 'ctrl+c');
    const done = path.join(home.path, 'after-flood');
    xdotool('type', '--delay', '20', `echo done-$((6*7)) > ${done}\n`);
    await waitFor('the command after the flood', () => existsSync(done) && readFileSync(done, 'utf8') === 'done-42\n', 120000);
    const answeredAfterMs = Date.now() - interrupted;
    await sleep(500);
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
