// The job queue in the desktop window under Xvfb: a solve queued with the
// analysis backend that the window started appears in the window's job list
// and completes. The window's page cannot be scripted from here, so the job
// is handed to that backend the way the application's own commands hand it
// (its address from the application's output, its per-launch token from its
// environment, readable by the user who started it), and the test reads what
// a person sees: the job list's green "Completed" badge and dot, in
// screenshots of the window.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { backendOf, countPixels, createSolvableModel, makeHome, openWindow, startXvfb, stop, waitFor } from './support.mjs';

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

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test('a solve queued with the window’s backend shows in the job list and completes', async () => {
  const env = { ...process.env, ...home.env };
  const model = createSolvableModel(env, home.path, { days: 7 });
  const answers = path.join(home.path, 'dialog-answers');
  writeFileSync(answers, `${JSON.stringify(model.dbPath)}\n`);
  const { app, xdotool, id, shot } = await openWindow(home, xvfb.display, { ...env, VOLTARYNE_DIALOG_ANSWERS: answers });
  try {
    await waitFor('the backend', () => app.output.stdout.includes('Backend service started successfully'), 60000);
    // The bottom area (the job list) over the lower part of the centre; the status bar below it is left out.
    const jobList = (image) => ({ left: 260, right: image.width - 10, top: Math.round(image.height * 0.72), bottom: image.height - 30 });
    // The completed job's dot and badge text (#22c55e).
    const green = (r, g, b) => r < 90 && g > 160 && b < 140 && g - r > 80;

    await sleep(1500);
    xdotool('mousemove', '--window', id, '700', '300');
    xdotool('click', '1');
    xdotool('key', 'ctrl+o');
    await waitFor('the open dialog', () => existsSync(`${answers}.asked`) && readFileSync(`${answers}.asked`, 'utf8').includes('"open"'), 20000);
    await sleep(1000);
    xdotool('key', 'ctrl+j');
    await sleep(1000);
    const empty = shot('window-jobs-empty.png');
    assert.equal(countPixels(empty, jobList(empty), green), 0, 'the job list starts empty');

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

    let done;
    await waitFor(
      'the completed job in the list',
      () => {
        done = shot('window-jobs-completed.png');
        return countPixels(done, jobList(done), green) > 30;
      },
      30000,
    );
    const job = await (await fetch(`${backend.url}/api/jobs/${jobId}`, { headers: { 'X-Voltaryne-Token': backend.token } })).json();
    assert.equal(job.status, 'completed', JSON.stringify(job));
    assert.match(job.message, /objective 201600/);
  } finally {
    const { code } = await stop(app);
    assert.equal(code, 0, app.output.stderr);
  }
});
