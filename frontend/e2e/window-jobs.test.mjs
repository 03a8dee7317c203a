// The job queue in the desktop window under Xvfb: a solve queued with the
// analysis backend that the window started appears in the window's job list
// and completes. The job is handed to that backend the way the
// application's own commands hand it (its address from the application's
// output, its per-launch token from its environment, readable by the user
// who started it); the job list is read in the window's page
// (WebKitWebDriver), and the window is photographed once the job is done.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { backendOf, createSolvableModel, makeHome, openWindow, startXvfb, stop, waitFor } from './support.mjs';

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

test('a solve queued with the window’s backend shows in the job list and completes', async () => {
  const env = { ...process.env, ...home.env };
  const model = createSolvableModel(env, home.path, { days: 7 });
  const answers = path.join(home.path, 'dialog-answers');
  writeFileSync(answers, `${JSON.stringify(model.dbPath)}\n`);
  const { app, page, shot } = await openWindow(home, xvfb.display, { ...env, VOLTARYNE_DIALOG_ANSWERS: answers });
  try {
    await waitFor('the backend', () => app.output.stdout.includes('Backend service started successfully'), 60000);
    await page.press('Control+O');
    await waitFor('the open dialog', () => existsSync(`${answers}.asked`) && readFileSync(`${answers}.asked`, 'utf8').includes('"open"'), 20000);
    await page.waitFor('the network current', () => document.querySelector('[data-testid="status-network"]')?.textContent.includes('Solvable Grid'));
    await page.clickOn({ testId: 'job-indicator' });
    await page.element({ testId: 'job-list-empty' });
    shot('window-jobs-empty.png');

    const backend = backendOf(app);
    const response = await fetch(`${backend.url}/api/jobs`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Voltaryne-Token': backend.token },
      body: JSON.stringify({
        job_type: 'solve',
        name: 'Solve Network: Solvable Grid',
        metadata: { db_path: model.dbPath, network_id: model.network.id, network_name: 'Solvable Grid', solver_name: 'highs' },
      }),
    });
    assert.equal(response.status, 201, await response.clone().text());
    const { job_id: jobId } = await response.json();

    const row = { css: `[data-testid="job-list"] tr[data-job-id="${jobId}"][data-status="completed"]` };
    await page.element(row, { timeoutMs: 60000 });
    assert.match(await page.textOf(row), /Solve Network: Solvable Grid/);
    assert.match(await page.textOf({ testId: 'job-counts' }), /^1 job • 1 completed$/);
    shot('window-jobs-completed.png');
    const job = await (await fetch(`${backend.url}/api/jobs/${jobId}`, { headers: { 'X-Voltaryne-Token': backend.token } })).json();
    assert.equal(job.status, 'completed', JSON.stringify(job));
    assert.match(job.message, /objective 201600/);
  } finally {
    const { code } = await stop(app);
    assert.equal(code, 0, app.output.stderr);
  }
});
