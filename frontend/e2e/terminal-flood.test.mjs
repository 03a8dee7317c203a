// A flood in the terminal (`yes` for 10 s) in browser mode: the page keeps up
// (the native side stops reading while the page has not taken its output),
// Ctrl+C and the next prompt show, the page's memory comes back to where it
// was, the Results tab still draws, and the terminal's header clears the
// screen and opens the settings. The figures are printed, not timed.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { CHROMIUM_FLAGS, makeHome, SCREENSHOTS, servedAddress, start, stop } from './support.mjs';

const MiB = 1024 * 1024;
const rowsText = () => document.querySelector('[data-testid="terminal-panel"] .xterm-rows')?.textContent ?? '';

let home;
let server;
let browser;
let address;

before(async () => {
  home = makeHome();
  const env = { ...process.env, ...home.env, SHELL: '/bin/sh', PS1: 'flood-prompt> ' };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  server = start(['serve'], env);
  address = await servedAddress(server);
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
});

after(async () => {
  await browser?.close();
  if (server && server.child.exitCode === null) await stop(server);
  await home?.remove();
});

// The page's JavaScript heap once garbage has been collected.
async function heapUsed(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'JSHeapUsedSize').value;
}

test('yes for 10 s, then Ctrl+C: the prompt comes back and the page lets go of the flood', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const failures = [];
  page.on('pageerror', (error) => failures.push(String(error)));
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.goto(address);
  await page.waitForSelector('[data-testid="main-layout"]');

  await page.keyboard.press('Control+J');
  await page.getByRole('tab', { name: /Terminal/ }).click();
  await page.waitForFunction(() => /flood-prompt> /.test(document.querySelector('[data-testid="terminal-panel"] .xterm-rows')?.textContent ?? ''), null, { timeout: 60000 });
  const before = await heapUsed(cdp);

  await page.getByTestId('terminal-panel').click();
  await page.keyboard.type('yes flood-line\n');
  await page.waitForFunction(() => /flood-line\s*flood-line/.test(document.querySelector('[data-testid="terminal-panel"] .xterm-rows')?.textContent ?? ''), null, { timeout: 60000 });
  await page.waitForTimeout(10000);
  const during = await heapUsed(cdp);
  await page.screenshot({ path: `${SCREENSHOTS}/terminal-flood-running.png` });

  const interrupted = Date.now();
  await page.keyboard.press('Control+C');
  // Ctrl+C, then the prompt on the last lines (generous: a loaded machine).
  await page.waitForFunction(
    () => /\^C\s*flood-prompt> \s*$/.test(document.querySelector('[data-testid="terminal-panel"] .xterm-rows')?.textContent ?? ''),
    null,
    { timeout: 60000 },
  );
  const promptAfterMs = Date.now() - interrupted;
  await page.screenshot({ path: `${SCREENSHOTS}/terminal-flood-interrupted.png` });
  const settled = await heapUsed(cdp);

  // The results view still draws.
  const resultsAsked = Date.now();
  await page.getByRole('tab', { name: 'Results (New)' }).click();
  await page.waitForSelector('[data-testid="results-viewer"]', { timeout: 60000 });
  const resultsAfterMs = Date.now() - resultsAsked;

  console.log(
    `terminal flood: page heap ${(before / MiB).toFixed(1)} MiB before, ${(during / MiB).toFixed(1)} MiB after 10 s of yes, ` +
      `${(settled / MiB).toFixed(1)} MiB after Ctrl+C; prompt ${promptAfterMs} ms after Ctrl+C; results drawn in ${resultsAfterMs} ms`,
  );
  assert.ok(settled - before < 100 * MiB, `the page's heap grew by ${((settled - before) / MiB).toFixed(1)} MiB`);

  // The terminal's header: Clear Terminal leaves only the prompt; Settings opens the settings.
  await page.getByRole('tab', { name: 'Map' }).click();
  const bottom = page.getByTestId('bottom-panel');
  await bottom.getByRole('button', { name: 'Clear Terminal' }).click();
  await page.waitForFunction(() => !/flood-line/.test(document.querySelector('[data-testid="terminal-panel"] .xterm-rows')?.textContent ?? ''));
  assert.match(await page.evaluate(rowsText), /^\s*flood-prompt> \s*$/);
  await page.screenshot({ path: `${SCREENSHOTS}/terminal-cleared.png` });
  await page.getByTestId('terminal-panel').click();
  await page.keyboard.type('echo after-$((20+1))\n');
  await page.waitForFunction(() => /after-21/.test(document.querySelector('[data-testid="terminal-panel"] .xterm-rows')?.textContent ?? ''));
  await bottom.getByRole('button', { name: 'Settings' }).click();
  await page.getByTestId('settings-dialog').waitFor();
  await page.screenshot({ path: `${SCREENSHOTS}/terminal-settings.png` });
  assert.deepEqual(failures, []);
  await page.close();
});
