// The results view in the desktop window under Xvfb: a network imported
// from a small PyPSA CSV folder by the window's own backend, opened, and
// solved by that backend; the results view, which reads again when a solve
// completes, shows the summary and, in its chart gallery, the stacked
// dispatch in the carriers' colours, which its buttons save as a PNG image
// and a CSV file. Jobs go to the backend the way the application's commands
// hand them; the view is read and driven in the window's own page
// (WebKitWebDriver), and the chart's colours, a question of drawing, are
// counted in the window's picture over the plot's box.
import assert from 'node:assert/strict';
import { appendFileSync, copyFileSync, existsSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { backendOf, countPixels, invoke, makeHome, openWindow, SCREENSHOTS, startXvfb, stop, waitFor, writeResultsCsvFolder } from './support.mjs';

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

// Queues a job with the backend and waits for its end; answers the job.
async function runJob(backend, job_type, name, metadata) {
  const headers = { 'Content-Type': 'application/json', 'X-Voltaryne-Token': backend.token };
  const response = await fetch(`${backend.url}/api/jobs`, { method: 'POST', headers, body: JSON.stringify({ job_type, name, metadata }) });
  assert.ok(response.ok, `${response.status} ${await response.clone().text()}`);
  const { job_id: jobId } = await response.json();
  return waitFor(
    `${name} to end`,
    async () => {
      const job = await (await fetch(`${backend.url}/api/jobs/${jobId}`, { headers })).json();
      if (job.status === 'pending' || job.status === 'running') return null;
      assert.equal(job.status, 'completed', JSON.stringify(job));
      return job;
    },
    60000,
  );
}

// Colours as drawn: the colour itself or, for the areas' fill, 80 % of it over white.
const near = (c, [r, g, b]) => {
  const blend = (v) => Math.round(0.8 * v + 0.2 * 255);
  const within = (x, y, z) => Math.abs(c[0] - x) < 12 && Math.abs(c[1] - y) < 12 && Math.abs(c[2] - z) < 12;
  return within(r, g, b) || within(blend(r), blend(g), blend(b));
};
const WIND = [0x34, 0x98, 0xdb];
const GAS = [0xe6, 0x7e, 0x22];

test('the window’s results view shows a solved imported network: the summary, then the stacked dispatch in the carriers’ colours', async () => {
  const env = { ...process.env, ...home.env };
  const folder = path.join(home.path, 'two-buses');
  writeResultsCsvFolder(folder);
  const dbPath = path.join(home.path, 'two-buses.db');
  const answers = path.join(home.path, 'dialog-answers');
  writeFileSync(answers, `${JSON.stringify(dbPath)}\n`);
  const { app, page, shot } = await openWindow(home, xvfb.display, { ...env, VOLTARYNE_DIALOG_ANSWERS: answers });
  try {
    await waitFor('the backend', () => app.output.stdout.includes('Backend service started successfully'), 60000);
    const backend = backendOf(app);
    await runJob(backend, 'import', 'Import PyPSA CSV: two-buses', {
      import_type: 'csv',
      csv_directory: folder,
      db_path: dbPath,
      network_name: 'two-buses',
    });

    // Open Database…, then the results tab, which has nothing to show yet.
    await page.press('Control+O');
    await waitFor('the open dialog', () => existsSync(`${answers}.asked`) && readFileSync(`${answers}.asked`, 'utf8').includes('"open"'), 20000);
    await page.waitFor('the network current', () => document.querySelector('[data-testid="status-network"]')?.textContent.includes('two-buses'));
    await page.press('Alt+3');
    await page.element({ testId: 'results-viewer' });
    await page.element({ text: 'No solve results available. Run the optimization solver to view results here.' });
    shot('window-results-before.png');

    const solve = await runJob(backend, 'solve', 'Solve Network: two-buses', {
      db_path: dbPath,
      network_id: 1,
      network_name: 'two-buses',
      solver_name: 'highs',
    });
    assert.match(solve.message, /^Solved with clp/);
    // The view sees the completion and shows the new figures.
    await page.element({ testId: 'metric-unmet' });
    assert.equal(await page.textOf({ testId: 'metric-unmet' }), '0.0%');
    shot('window-results-summary.png');

    // Data Explorer, then Chart Gallery.
    for (const [label, view] of [
      ['Data Explorer', 'explorer'],
      ['Chart Gallery', 'gallery'],
    ]) {
      await page.clickOn({ css: '[role="tablist"][aria-label="Results views"] button', text: label, exact: true });
      await page.waitFor(`the ${view} view`, (l) => document.querySelector('[aria-label="Results views"] [aria-selected="true"]')?.textContent === l, [label]);
      shot(`window-results-${view}.png`);
    }
    // The stacked dispatch, once the chart stands still (its drawing
    // animation has ended), in the carriers' colours over the plot's box.
    await page.element({ css: '[data-testid="chart-plot"] .recharts-area' });
    const box = await page.boxOf({ testId: 'chart-plot' });
    const plot = { left: Math.ceil(box.left), right: Math.floor(box.right), top: Math.ceil(box.top), bottom: Math.floor(box.bottom) };
    let previous = null;
    await waitFor(
      'the stacked dispatch in the carriers’ colours',
      () => {
        const image = shot('window-results-stacked-dispatch.png');
        const still = previous !== null && image.rgba.equals(previous.rgba);
        previous = image;
        return still && countPixels(image, plot, (r, g, b) => near([r, g, b], WIND)) > 5000 && countPixels(image, plot, (r, g, b) => near([r, g, b], GAS)) > 5000;
      },
      30000,
    );

    // The exports: a PNG made by the window's engine, and the CSV of the
    // carriers' power as the dispatch command answers it, each saved where
    // the save dialog (answered from the script) says.
    const saved = async (file, label) => {
      appendFileSync(answers, `${JSON.stringify(file)}\n`);
      await page.clickOn({ role: 'button', name: label });
      await waitFor(file, () => existsSync(file) && statSync(file).size > 0, 30000);
      return readFileSync(file);
    };
    const png = await saved(path.join(home.path, 'chart.png'), 'Export PNG');
    assert.deepEqual([...png.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
    assert.ok(png.readUInt32BE(16) > 800 && png.readUInt32BE(20) > 400, `${png.readUInt32BE(16)}×${png.readUInt32BE(20)}`);
    copyFileSync(path.join(home.path, 'chart.png'), path.join(SCREENSHOTS, 'window-results-export-stacked-dispatch.png'));
    const [csvHeader, ...lines] = (await saved(path.join(home.path, 'chart.csv'), 'Export CSV')).toString('utf8').split('\n');
    const dispatch = invoke(env, 'get_carrier_dispatch_data_all_periods', { dbPath, networkId: 1, scenarioId: null });
    const carriers = csvHeader.split(',').slice(1);
    assert.deepEqual([csvHeader.split(',')[0], ...[...carriers].sort()], ['hour', 'gas', 'wind']);
    assert.deepEqual(
      lines.map((line) => line.split(',').map((v, j) => (j === 0 ? v : Number(v)))),
      dispatch.dispatch_points.map((p) => [p.formatted_time, ...carriers.map((c) => Math.max(0, p.carrier_values[c] ?? 0))]),
    );
  } finally {
    const { code } = await stop(app);
    assert.equal(code, 0, app.output.stderr);
  }
});
