// What a job changed reaches the Logs tab, in browser mode: an import's
// report (what the backend's job message says was renamed, converted or left
// aside) shows there line by line, whole, as the backend printed it.
// Screenshot: e2e/screenshots/logs-import-report.png.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { CHROMIUM_FLAGS, makeHome, SCREENSHOTS, serve, stop, writeResultsCsvFolder } from './support.mjs';

let home;
let server;
let url;
let browser;

before(async () => {
  home = makeHome();
  const env = { ...process.env, ...home.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  ({ server, url } = await serve(env));
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
  mkdirSync(SCREENSHOTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  if (server && server.child.exitCode === null) await stop(server);
  await home?.remove();
});

// A command called by the page itself, with the tab's token, as a view would.
async function pageCommand(page, cmd, args) {
  const answer = await page.evaluate(
    async ({ token, cmd, args }) => {
      const r = await fetch('/bridge/invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Voltaryne-Token': token },
        body: JSON.stringify({ cmd, args }),
      });
      return r.json();
    },
    { token: new URL(url).hash.replace('#token=', ''), cmd, args },
  );
  assert.ok(answer.ok, `${cmd}: ${JSON.stringify(answer.error)}`);
  return answer.value;
}

test("an import's report shows in the Logs tab, each of its lines whole", async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  const failures = [];
  page.on('pageerror', (error) => failures.push(String(error)));
  await page.goto(url);
  await page.waitForFunction(() => document.querySelector('[data-testid="job-indicator"]')?.textContent === 'Ready', null, { timeout: 60000 });
  await page.keyboard.press('Control+J');

  const folder = path.join(home.path, 'two-buses');
  writeResultsCsvFolder(folder);
  const dbPath = path.join(home.path, 'two-buses.db');
  const { job_id: jobId } = await pageCommand(page, 'queue_import_csv', { csvDirectory: folder, dbPath, networkName: 'two buses' });
  await page.waitForSelector(`[data-testid="job-list"] tr[data-job-id="${jobId}"][data-status="completed"]`, { timeout: 60000 });
  const job = await pageCommand(page, 'queue_get_job', { jobId });
  const report = String(job.message ?? '')
    .split('\n')
    .map((line) => line.trim())
    .filter(Boolean);
  assert.ok(report.length > 0, 'the import job has a report');

  await page.getByRole('tab', { name: /Logs/ }).or(page.locator('button:has-text("Logs")')).first().click();
  await page.waitForSelector('[data-testid="log-lines"]');
  for (const line of report)
    await page.waitForFunction((l) => document.querySelector('[data-testid="log-lines"]')?.textContent?.includes(l), line, { timeout: 15000 });
  writeFileSync(path.join(SCREENSHOTS, 'logs-import-report.png'), await page.screenshot());
  assert.deepEqual(failures, []);
  await page.close();
});
