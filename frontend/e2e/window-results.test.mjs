// The results view in the desktop window under Xvfb: a network imported
// from a small PyPSA CSV folder by the window's own backend, opened, and
// solved by that backend; the window's job list follows the solve, and the
// results view, which reads again when a solve completes, shows the summary
// and, in its chart gallery, the stacked dispatch in the carriers' colours,
// which its buttons save as a PNG image and a CSV file.
// The window's page cannot be scripted from here: jobs go to the backend
// the way the application's commands hand them, and the test reads what a
// person sees, in screenshots of the window.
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
  const deadline = Date.now() + 30000;
  for (;;) {
    const job = await (await fetch(`${backend.url}/api/jobs/${jobId}`, { headers })).json();
    if (job.status !== 'pending' && job.status !== 'running') {
      assert.equal(job.status, 'completed', JSON.stringify(job));
      return job;
    }
    assert.ok(Date.now() < deadline, `${name} still ${job.status}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Colours as drawn: the colour itself or, for the areas' fill, 80 % of it over white.
const near = (c, [r, g, b]) => {
  const blend = (v) => Math.round(0.8 * v + 0.2 * 255);
  const within = (x, y, z) => Math.abs(c[0] - x) < 12 && Math.abs(c[1] - y) < 12 && Math.abs(c[2] - z) < 12;
  return within(r, g, b) || within(blend(r), blend(g), blend(b));
};
const WIND = [0x34, 0x98, 0xdb];
const GAS = [0xe6, 0x7e, 0x22];
const ACTIVE_VIEW = [0x25, 0x63, 0xeb]; // the active view's button
const UNMET_RED = [0xdc, 0x26, 0x26]; // the unmet-load figure

const SLIDER = [0x00, 0x80, 0xff]; // the time-range slider's chosen range

// The first row below `top` crossed by the time-range slider's range: its y and its right end.
function sliderBar({ width, height, rgba }, top) {
  for (let y = top; y < height; y++) {
    let n = 0;
    let right = 0;
    for (let x = 0; x < width; x++) {
      const o = (y * width + x) * 4;
      if (Math.abs(rgba[o] - SLIDER[0]) + Math.abs(rgba[o + 1] - SLIDER[1]) + Math.abs(rgba[o + 2] - SLIDER[2]) > 20) continue;
      n++;
      right = x;
    }
    if (n > 300) return { y, right };
  }
  return null;
}

// The box of the pixels near a colour within a region; null without any.
function boxOf({ width, rgba }, region, colour) {
  let box = null;
  for (let y = region.top; y < region.bottom; y++)
    for (let x = region.left; x < region.right; x++) {
      const o = (y * width + x) * 4;
      const c = [rgba[o], rgba[o + 1], rgba[o + 2]];
      if (Math.abs(c[0] - colour[0]) + Math.abs(c[1] - colour[1]) + Math.abs(c[2] - colour[2]) > 20) continue;
      box = box
        ? { left: Math.min(box.left, x), right: Math.max(box.right, x), top: Math.min(box.top, y), bottom: Math.max(box.bottom, y) }
        : { left: x, right: x, top: y, bottom: y };
    }
  return box;
}

test('the window’s results view shows a solved imported network: the summary, then the stacked dispatch in the carriers’ colours', async () => {
  const env = { ...process.env, ...home.env };
  const folder = path.join(home.path, 'two-buses');
  writeResultsCsvFolder(folder);
  const dbPath = path.join(home.path, 'two-buses.db');
  const answers = path.join(home.path, 'dialog-answers');
  writeFileSync(answers, `${JSON.stringify(dbPath)}\n`);
  const { app, xdotool, id, shot } = await openWindow(home, xvfb.display, { ...env, VOLTARYNE_DIALOG_ANSWERS: answers });
  try {
    await waitFor('the backend', () => app.output.stdout.includes('Backend service started successfully'), 60000);
    const backend = backendOf(app);
    await runJob(backend, 'import', 'Import PyPSA CSV: two-buses', {
      import_type: 'csv',
      csv_directory: folder,
      db_path: dbPath,
      network_name: 'two-buses',
    });

    // Open Database… until the window has asked for the file, then the results tab.
    xdotool('mousemove', '--window', id, '700', '300');
    xdotool('click', '1');
    const asked = () => existsSync(`${answers}.asked`) && readFileSync(`${answers}.asked`, 'utf8').includes('"open"');
    let pressed = 0;
    await waitFor(
      'the open dialog',
      () => {
        if (!asked() && Date.now() - pressed > 2000) {
          xdotool('key', 'ctrl+o');
          pressed = Date.now();
        }
        return asked();
      },
      30000,
    );
    xdotool('key', 'alt+3');
    // The results view's header: its active view in blue, at the top of the centre.
    const header = (image) => ({ left: 200, right: image.width - 200, top: 40, bottom: Math.round(image.height * 0.3) });
    let image;
    const summaryButton = await waitFor('the results view', () => {
      image = shot('window-results-before.png');
      return boxOf(image, header(image), ACTIVE_VIEW);
    });
    assert.ok(summaryButton.right - summaryButton.left > 60, JSON.stringify(summaryButton));

    const solve = await runJob(backend, 'solve', 'Solve Network: two-buses', {
      db_path: dbPath,
      network_id: 1,
      network_name: 'two-buses',
      solver_name: 'highs',
    });
    assert.match(solve.message, /^Solved with clp/);
    // The job list sees the completion; the view drops what it had and shows the new figures (unmet load 0.0 %, in red).
    const centre = (img) => ({ left: 200, right: img.width - 200, top: summaryButton.bottom, bottom: Math.round(img.height * 0.7) });
    await waitFor(
      'the summary',
      () => {
        image = shot('window-results-summary.png');
        return countPixels(image, centre(image), (r, g, b) => near([r, g, b], UNMET_RED) && r > 180) > 20;
      },
      30000,
    );

    // Data Explorer, then Chart Gallery: each lies right of the active one.
    let active = summaryButton;
    for (const view of ['explorer', 'gallery']) {
      xdotool('mousemove', '--window', id, String(active.right + 24), String(Math.round((active.top + active.bottom) / 2)));
      xdotool('click', '1');
      const previous = active;
      active = await waitFor(`the ${view} view`, () => {
        image = shot(`window-results-${view}.png`);
        const box = boxOf(image, header(image), ACTIVE_VIEW);
        return box && box.left > previous.right ? box : null;
      });
    }
    // The chart once it stands still (its drawing animation has ended), in the carriers' colours.
    let previous = null;
    await waitFor(
      'the stacked dispatch in the carriers’ colours',
      () => {
        image = shot('window-results-stacked-dispatch.png');
        const still = previous !== null && image.rgba.equals(previous.rgba);
        previous = image;
        const plot = { left: 200, right: image.width - 200, top: active.bottom, bottom: image.height - 30 };
        return (
          still &&
          countPixels(image, plot, (r, g, b) => near([r, g, b], WIND)) > 5000 &&
          countPixels(image, plot, (r, g, b) => near([r, g, b], GAS)) > 5000
        );
      },
      20000,
    );

    // The exports, through the buttons above the time-range slider: a PNG made by the window's
    // engine, and the CSV of the carriers' power as the dispatch command answers it.
    const slider = sliderBar(image, active.bottom + 100);
    assert.ok(slider, 'the time-range slider is drawn');
    const saved = async (file, x) => {
      appendFileSync(answers, `${JSON.stringify(file)}\n`);
      xdotool('mousemove', '--window', id, String(x), String(slider.y - 67));
      xdotool('click', '1');
      await waitFor(file, () => existsSync(file) && statSync(file).size > 0, 20000);
      return readFileSync(file);
    };
    const png = await saved(path.join(home.path, 'chart.png'), slider.right - 30);
    assert.deepEqual([...png.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
    assert.ok(png.readUInt32BE(16) > 800 && png.readUInt32BE(20) > 400, `${png.readUInt32BE(16)}×${png.readUInt32BE(20)}`);
    copyFileSync(path.join(home.path, 'chart.png'), path.join(SCREENSHOTS, 'window-results-export-stacked-dispatch.png'));
    const [csvHeader, ...lines] = (await saved(path.join(home.path, 'chart.csv'), slider.right - 156)).toString('utf8').split('\n');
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
