// The editors in the desktop window under Xvfb. The window's page cannot be
// queried from here, so every step is first done in browser mode (Chromium,
// the same page at the window's size, on an identical model) to learn where
// its control is, then done in the window by xdotool at that place; what
// happened in the window is read back through the commands, and the window
// is photographed (xwd) at each stage. Each test has a window and a page of
// its own, over models of its own.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import {
  afterWindowChange,
  answerPathDialog,
  countPixels,
  createModel,
  invoke,
  makeHome,
  photograph,
  regionOfBox,
  SCREENSHOTS,
  start,
  startXvfb,
  stop,
  waitFor,
  writePng,
} from './support.mjs';

const WIDTH = 1200;
const HEIGHT = 800;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let xvfb;
let display;
let windowHome;
let browserHome;
let server;
let browser;

before(async () => {
  xvfb = await startXvfb();
  display = xvfb.display;
  windowHome = makeHome();
  browserHome = makeHome();
});

after(async () => {
  await browser?.close();
  if (server && server.child.exitCode === null) await stop(server);
  xvfb?.stop();
  await windowHome?.remove();
  await browserHome?.remove();
});

/** The p_max_pu series of a component once one is stored. */
const storedProfile = (env, dbPath, componentId, what) =>
  waitFor(
    what,
    () => {
      try {
        const points = invoke(env, 'get_timeseries_attribute', { dbPath, componentId, attributeName: 'p_max_pu', scenarioId: null });
        return points.length > 0 ? points : null;
      } catch {
        return null;
      }
    },
    10000,
  );

/** Both sides of one model (files in the folder `name` of each home): the window (measured by nothing) and the browser page that measures for it. */
async function openBoth(name) {
  const winEnv = { ...process.env, ...windowHome.env };
  const winFolder = path.join(windowHome.path, name);
  mkdirSync(winFolder);
  const winModel = createModel(winEnv, winFolder);
  const winAnswers = path.join(winFolder, 'dialog-answers');
  writeFileSync(winAnswers, `${JSON.stringify(winModel.dbPath)}\n`);

  const brEnv = { ...process.env, ...browserHome.env };
  delete brEnv.DISPLAY;
  const brFolder = path.join(browserHome.path, name);
  mkdirSync(brFolder);
  const brModel = createModel(brEnv, brFolder);
  const brAnswers = path.join(brFolder, 'dialog-answers');
  writeFileSync(brAnswers, `${JSON.stringify(brModel.dbPath)}\n`);
  server = start(['serve'], { ...brEnv, VOLTARYNE_DIALOG_ANSWERS: brAnswers });
  const url = await waitFor('the address', () => {
    const end = server.output.stdout.indexOf('\n');
    return end >= 0 ? server.output.stdout.slice(0, end) : null;
  });
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--disable-gpu'] });
  const page = await browser.newPage({ viewport: { width: WIDTH, height: HEIGHT } });
  await page.goto(url);
  await page.waitForSelector('[data-testid="main-layout"]');

  const appEnv = { ...winEnv, DISPLAY: display, VOLTARYNE_DIALOG_ANSWERS: winAnswers, WEBKIT_DISABLE_COMPOSITING_MODE: '1', NO_AT_BRIDGE: '1' };
  delete appEnv.WAYLAND_DISPLAY;
  if (process.getuid() === 0) appEnv.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = '1';
  // The log is the home's, shared with the windows of earlier tests.
  const firstCalls = () => windowHome.readLog().split("The page's first call").length - 1;
  const earlier = firstCalls();
  const app = start(['window'], appEnv);
  await waitFor("the page's first call", () => firstCalls() > earlier, 60000);
  const x = { ...process.env, DISPLAY: display };
  const xdotool = (...args) => execFileSync('xdotool', args, { env: x, encoding: 'utf8' }).trim();
  const id = await waitFor('the window', () => {
    try {
      return xdotool('search', '--onlyvisible', '--name', '^Voltaryne$').split('\n')[0] || null;
    } catch {
      return null;
    }
  });
  // The page drawn: the window's picture the same three times in a row.
  const pictures = [];
  await waitFor(
    'the window drawn',
    () => {
      pictures.unshift(photograph(display, id).rgba);
      pictures.length = Math.min(pictures.length, 3);
      return pictures.length === 3 && pictures.every((p) => p.equals(pictures[0]));
    },
    20000,
  );
  // The window first, whose exit status is asserted; then the page and its server.
  const close = async () => {
    try {
      const { code } = await stop(app);
      assert.equal(code, 0, app.output.stderr);
    } finally {
      await browser.close();
      browser = null;
      await stop(server);
      server = null;
    }
  };
  return { page, app, id, xdotool, winEnv, winModel, winFolder, winAnswers, brModel, close };
}

test('in the window: a p_nom edit in the table, a generator with a p_max_pu profile from the form, a constraint and a carrier colour', { timeout: 600000 }, async () => {
  const { page, id, xdotool, winEnv, winModel, winAnswers, brModel, close } = await openBoth('first');
  mkdirSync(SCREENSHOTS, { recursive: true });
  const shot = (name) => {
    const image = photograph(display, id);
    writePng(path.join(SCREENSHOTS, name), image.width, image.height, image.rgba);
  };
  const call = (name, args) => invoke(winEnv, name, args);
  const db = winModel.dbPath;
  const networkId = winModel.network.id;
  const attributeText = (componentId, attributeName) => {
    try {
      return JSON.stringify(call('get_attribute', { dbPath: db, componentId, attributeName, scenarioId: null }));
    } catch (error) {
      return String(error.message);
    }
  };
  const list = (type) => call('list_components', { request: { db_path: db, network_id: networkId, component_type: type } });

  const { width, height } = photograph(display, id);
  // Runs `act` in the window and waits until the window has drawn what it
  // changed (on a busy machine a fixed pause was not always enough: a menu
  // not yet open took the next click).
  const inWindow = (what, act) => afterWindowChange({ display, id, region: { left: 0, top: 0, right: width, bottom: height }, what, timeoutMs: 60000 }, act);
  // One step: find the control in the page, act there, then act at the same place in the window.
  const at = async (selector) => {
    const box = await page.locator(selector).first().boundingBox();
    assert.ok(box, `no ${selector} in the page`);
    return [String(Math.round(box.x + box.width / 2)), String(Math.round(box.y + box.height / 2))];
  };
  const click = async (selector, { double = false, settle = 600 } = {}) => {
    const [cx, cy] = await at(selector);
    if (double) await page.dblclick(selector);
    else await page.click(selector);
    await inWindow(`the window after a click on ${selector}`, async () => {
      xdotool('mousemove', '--window', id, cx, cy);
      await sleep(250);
      // Press and release as a hand does; WebKit takes two such clicks close together as a double click.
      for (let i = 0; i < (double ? 2 : 1); i++) {
        xdotool('mousedown', '1');
        await sleep(40);
        xdotool('mouseup', '1');
        await sleep(90);
      }
    });
    await sleep(settle);
  };
  // Waits until the window draws the control focused (WebKit's blue focus
  // ring): on two busy cores the editor of a double-clicked cell opened
  // seconds after the clicks, and keys sent before it went to the page.
  const focusedInWindow = async (selector) => {
    const region = regionOfBox(await page.locator(selector).first().boundingBox());
    region.right = Math.min(region.right, width);
    await waitFor(
      `${selector} focused in the window`,
      () => countPixels(photograph(display, id), region, (r, g, b) => r < 80 && g > 100 && g < 170 && b > 235) >= 20,
      60000,
    );
  };
  const typeText = async (text) => {
    await page.keyboard.type(text);
    await inWindow(`"${text}" typed in the window`, () => xdotool('type', '--delay', '30', text));
    await sleep(300);
  };
  const key = async (combo, playwrightCombo) => {
    await page.keyboard.press(playwrightCombo);
    await inWindow(`${combo} in the window`, () => xdotool('key', combo));
    await sleep(500);
  };

  try {
    // Open the model (Ctrl+O: in the window the native dialog answered from
    // the script, in the page its own path dialog) and the table tab.
    xdotool('mousemove', '--window', id, '700', '300');
    xdotool('click', '1');
    await key('ctrl+o', 'Control+O');
    await answerPathDialog(page, brModel.dbPath);
    await waitFor('the open dialog', () => existsSync(`${winAnswers}.asked`) && readFileSync(`${winAnswers}.asked`, 'utf8').includes('"open"'), 20000);
    await page.waitForFunction(() => document.querySelector('[data-testid="status-network"]')?.textContent?.includes('Northern Grid'));
    await sleep(1500);
    // The table tab, with the left area hidden so that the power columns are on screen.
    await key('alt+2', 'Alt+2');
    await key('ctrl+b', 'Control+B');
    await page.waitForSelector('[data-testid="row-North"]');
    await sleep(1000);
    shot('window-editors-buses.png');

    // Generators; p_nom of Hydro North edited in place.
    await click('[aria-label="Table type"]');
    await click('[role="option"]:text-is("Generators")', { settle: 1200 });
    await page.waitForSelector('[data-testid="row-Hydro North"]');
    const hydro = list('GENERATOR').find((g) => g.name === 'Hydro North');
    // The middle of the cell: its text alone is a few pixels wide, and the two engines place it a little apart.
    await click('[data-testid="row-Hydro North"] [data-testid="cell-p_nom"]', { double: true });
    await page.fill('[data-testid="row-Hydro North"] [data-testid="cell-p_nom"] input', '');
    await focusedInWindow('[data-testid="row-Hydro North"] [data-testid="cell-p_nom"]');
    xdotool('key', 'ctrl+a');
    await typeText('250');
    await key('Return', 'Enter');
    shot('window-editors-p_nom.png');
    await waitFor(
      'p_nom stored from the window',
      () => attributeText(hydro.id, 'p_nom') === '{"Static":{"Float":250}}',
      10000,
    );
    shot('window-editors-generators.png');

    // A new generator from the form, with a p_max_pu profile made in the timeseries editor.
    const before = list('GENERATOR').length;
    await click('button:has-text("Add new generator")', { settle: 2500 });
    await page.waitForSelector('[data-testid="component-form"] [role="tab"]');
    const created = await waitFor('the draft', () => list('GENERATOR').find((g) => g.name.startsWith('Generator ')), 10000);
    await click('[data-testid="component-form"] [role="tab"]:text-is("Power")', { settle: 1000 });
    shot('window-editors-form.png');
    await click('[data-testid="field-p_max_pu"] [data-testid="timeseries-button-p_max_pu"]', { settle: 2000 });
    await page.waitForSelector('#param-baseValue');
    await click('#param-baseValue');
    await page.fill('#param-baseValue', '');
    xdotool('key', 'ctrl+a');
    await typeText('0.8');
    await click('[data-testid="timeseries-editor"] button:text-is("Generate")', { settle: 1500 });
    shot('window-editors-timeseries.png');
    await click('[data-testid="timeseries-editor"] button:has-text("Save")', { settle: 1500 });
    const points = await storedProfile(winEnv, db, created.id, 'the profile stored from the window');
    assert.ok(points.every((p) => Math.abs(p.value - 0.8) < 1e-9), JSON.stringify(points.slice(0, 3)));
    await click('[data-testid="component-form-save"]', { settle: 1500 });
    assert.equal(list('GENERATOR').length, before + 1);

    // A constraint typed into the constraint editor.
    await click('[aria-label="Table type"]');
    await click('[role="option"]:text-is("Constraints")', { settle: 1200 });
    await click('button:has-text("Add new constraint")', { settle: 1000 });
    await click('#constraint-name');
    await typeText('co2_cap');
    await click('#constraint-code');
    await typeText('n.add("GlobalConstraint", "co2_cap", constant=1e6)');
    shot('window-editors-constraint.png');
    await click('[data-testid="constraint-save"]', { settle: 1500 });
    const [constraint] = await waitFor('the constraint', () => (list('CONSTRAINT').length ? list('CONSTRAINT') : null), 10000);
    assert.equal(constraint.name, 'co2_cap');
    assert.deepEqual(call('get_attribute', { dbPath: db, componentId: constraint.id, attributeName: 'constraint_code', scenarioId: null }), {
      Static: { String: 'n.add("GlobalConstraint", "co2_cap", constant=1e6)' },
    });

    // A carrier's colour from the picker.
    await click('[aria-label="Table type"]');
    await click('[role="option"]:text-is("Carriers")', { settle: 1200 });
    await click('[data-testid="row-gas"] [data-testid="carrier-color-swatch"]', { settle: 800 });
    shot('window-editors-carrier-picker.png');
    await click('[data-testid="carrier-color-picker"] [title="#22c55e"]', { settle: 1500 });
    const gas = call('list_carriers', { dbPath: db, networkId }).find((c) => c.name === 'gas');
    assert.equal(gas.color.toLowerCase(), '#22c55e');
    shot('window-editors-carriers.png');
  } catch (error) {
    console.log(windowHome.readLog().split('\n').slice(-40).join('\n'));
    throw error;
  } finally {
    await close();
  }
});

test('in the window: a p_max_pu profile imported from CSV through the open dialog, exported through the save dialog and stored', { timeout: 120000 }, async () => {
  const { page, id, xdotool, winEnv, winModel, winFolder, winAnswers, brModel, close } = await openBoth('csv');
  const call = (name, args) => invoke(winEnv, name, args);
  const db = winModel.dbPath;
  const shot = (name) => {
    const image = photograph(display, id);
    writePng(path.join(SCREENSHOTS, name), image.width, image.height, image.rgba);
  };
  const { width, height } = photograph(display, id);
  // Runs `act` and waits until the window has drawn what it changed.
  const inWindow = (what, act) => afterWindowChange({ display, id, region: { left: 0, top: 0, right: width, bottom: height }, what }, act);
  // One step: the control found in the page and clicked there, then clicked at the same place in the window.
  const click = async (selector, what) => {
    const locator = page.locator(selector).first();
    await locator.waitFor();
    const box = await locator.boundingBox();
    assert.ok(box, `no ${selector} in the page`);
    await locator.click();
    await inWindow(what, () => {
      xdotool('mousemove', '--window', id, String(Math.round(box.x + box.width / 2)), String(Math.round(box.y + box.height / 2)));
      xdotool('click', '1');
    });
  };
  const askedOf = (kind) =>
    existsSync(`${winAnswers}.asked`)
      ? readFileSync(`${winAnswers}.asked`, 'utf8').trim().split('\n').map((line) => JSON.parse(line)).filter((a) => a.dialog === kind)
      : [];
  const generators = () => call('list_components', { request: { db_path: db, network_id: winModel.network.id, component_type: 'GENERATOR' } });

  // The profile to import: one line a period, its time as the template writes it.
  const periods = call('get_network_time_periods', { request: { db_path: db, network_id: winModel.network.id } });
  const values = periods.map((_, i) => Math.round((0.2 + 0.7 * Math.abs(Math.sin(i / 4))) * 1000) / 1000);
  const csv = ['Timestamp, Max Capacity Factor', ...periods.map((p, i) => `${new Date(p.timestamp * 1000).toISOString()}, ${values[i]}`)].join('\n');
  const imported = path.join(winFolder, 'profile.csv');
  writeFileSync(imported, csv);
  const pageFile = path.join(browserHome.path, 'csv', 'profile.csv');
  writeFileSync(pageFile, csv);

  try {
    // The model opened (Ctrl+O, the open dialog answered from the script); the table tab without the left area.
    xdotool('mousemove', '--window', id, '700', '300');
    xdotool('click', '1');
    await page.keyboard.press('Control+O');
    await answerPathDialog(page, brModel.dbPath);
    await inWindow('the network opened in the window', () => xdotool('key', 'ctrl+o'));
    await waitFor('the open dialog', () => askedOf('open').length === 1, 20000);
    await page.waitForFunction(() => document.querySelector('[data-testid="status-network"]')?.textContent?.includes('Northern Grid'));
    for (const [combo, pageCombo] of [
      ['alt+2', 'Alt+2'],
      ['ctrl+b', 'Control+B'],
    ]) {
      await page.keyboard.press(pageCombo);
      await inWindow(`${combo} done in the window`, () => xdotool('key', combo));
    }
    await page.waitForSelector('[data-testid="row-North"]');

    // Generators; a new one from the form; the editor of its p_max_pu from the Power tab.
    await click('[aria-label="Table type"]', 'the table types');
    await click('[role="option"]:text-is("Generators")', 'the generator table');
    const before = generators().length;
    await click('button:has-text("Add new generator")', 'the component form');
    const created = await waitFor('the draft', () => (generators().length > before ? generators().find((g) => g.name.startsWith('Generator ')) : null), 10000);
    await click('[data-testid="component-form"] [role="tab"]:text-is("Power")', 'the Power tab');
    await click('[data-testid="field-p_max_pu"] [data-testid="timeseries-button-p_max_pu"]', 'the timeseries editor');
    await click('[aria-label="Data source"]', 'the data sources');
    await click('[role="option"]:text-is("Import from CSV")', 'the CSV source');

    // Import: the file input asks the system's open dialog, answered with the profile.
    writeFileSync(winAnswers, `${JSON.stringify(imported)}\n`);
    page.once('filechooser', (chooser) => void chooser.setFiles(pageFile));
    await click('[data-testid="timeseries-editor"] button:has-text("Import CSV File")', 'the imported profile');
    await page.waitForFunction(() => document.querySelector('[data-testid="editor-notice"]')?.textContent?.startsWith('Imported 24 points'));
    const [openAsked] = askedOf('open').slice(1);
    assert.ok(openAsked, 'the file input asked the open dialog');
    assert.equal(openAsked.multiple, false);
    assert.equal(openAsked.directory, false);
    shot('window-editors-csv-imported.png');

    // Export: the save dialog picks the path, the native side writes the file.
    const exported = path.join(winFolder, 'exported.csv');
    writeFileSync(winAnswers, `${JSON.stringify(exported)}\n`);
    await click('[data-testid="timeseries-editor"] button:has-text("Export CSV")', 'the export done');
    await waitFor('the exported file', () => existsSync(exported), 10000);
    assert.equal(askedOf('save').at(-1).defaultPath, `${created.name}_p_max_pu_timeseries.csv`);
    // The chart's rows, as it shows them: "hour,value".
    const lines = readFileSync(exported, 'utf8').split('\n');
    assert.equal(lines[0], 'hour,value');
    assert.deepEqual(
      lines.slice(1).map((line) => line.split(',')),
      periods.map((p, i) => [p.formatted_time, String(values[i])]),
    );
    shot('window-editors-csv-exported.png');

    // Saved from the editor: the stored series is the imported one.
    await click('[data-testid="timeseries-editor"] button:has-text("Save")', 'the editor closed');
    const stored = await storedProfile(winEnv, db, created.id, 'the imported profile stored');
    // The store keeps values by period.
    assert.deepEqual(
      stored.map((p) => [p.period_index, p.value]),
      periods.map((p, i) => [p.period_index, values[i]]),
    );
    shot('window-editors-csv-stored.png');
  } catch (error) {
    console.log(windowHome.readLog().split('\n').slice(-40).join('\n'));
    throw error;
  } finally {
    await close();
  }
});
