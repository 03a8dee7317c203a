// A network made in the component form means to PyPSA what it means here,
// end to end in browser mode with the analysis backend: two buses, a
// generator, a link, a storage unit and a load are made through the form
// (which stores every rule default: p_set 0, ramp limits 1,
// state_of_charge_set 1), given their capacities, costs and demand in its
// fields, and solved. The network is exported to a CSV folder and to NetCDF:
// where the form stored those defaults the files leave the attributes
// empty (PyPSA's "not set"), so that PyPSA would not fix every dispatch at 0.
// Each export, imported again through the File menu and solved, reaches the
// same objective. Screenshots land in e2e/screenshots/pypsa-defaults-*.png.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { answerPathDialog, fileMenu, followJob, invoke, jobQueued, openBrowserMode, openDatabaseInPage, SCREENSHOTS, waitFor } from './support.mjs';

const FORM = '[data-testid="component-form"]';
const HOURS = 3;

let opened;
let page;
let env;
let model;

before(async () => {
  opened = await openBrowserMode({
    prepare: (preparedEnv, home) => {
      const dbPath = invoke(preparedEnv, 'create_network_database', {
        filePath: path.join(home.path, 'models', 'form-grid'),
        networkConfig: {
          name: 'Form Grid',
          description: 'Made in the component form',
          timeResolutionMinutes: 60,
          startDateTime: '2026-01-01 00:00:00',
          endDateTime: `2026-01-01 0${HOURS - 1}:59:59`,
          initializeWithDefaultCarriers: true,
        },
      });
      const [network] = invoke(preparedEnv, 'list_networks', { request: { db_path: dbPath } });
      return { dbPath, network, folder: path.join(home.path, 'models') };
    },
    page: { viewport: { width: 1400, height: 900 } },
  });
  ({ page, env, prepared: model } = opened);
});

after(() => opened?.close());

const shot = (name) => page.screenshot({ path: path.join(SCREENSHOTS, `pypsa-defaults-${name}.png`) });
const call = (name, args) => invoke(env, name, args);
const attribute = (dbPath, componentId, attributeName) => call('get_attribute', { dbPath, componentId, attributeName, scenarioId: null });

async function chooseTableType(label) {
  await page.click('[aria-label="Table type"]');
  await page.click(`[role="option"]:text-is("${label}")`);
  await page.waitForSelector('[data-testid="table-grid"]');
}

/**
 * Makes a component with the form from the table of its kind: picks its buses,
 * types each value into its field (tab by tab) and saves. Answers its id and name.
 */
async function makeInForm(tableLabel, kind, { buses = {}, values = {} } = {}) {
  await chooseTableType(tableLabel);
  await page.click(`button:has-text("Add new ${kind}")`);
  await page.waitForFunction(() => document.querySelector('[data-testid="component-form-save"]')?.disabled === false, null, { timeout: 30000 });
  const title = (await page.textContent(`${FORM} h2`)) ?? '';
  const name = / - (.+)$/.exec(title.trim())?.[1];
  const id = Number(/(\d+)$/.exec(name ?? '')?.[1]);
  assert.ok(id > 0, title);
  for (const [field, bus] of Object.entries(buses)) {
    await page.click(`${FORM} [data-testid="field-${field}"] [role="combobox"]`);
    await page.click(`${FORM} [data-testid="field-${field}"] [role="option"]:text-is("${bus}")`);
    await page.waitForFunction(
      ([f, b]) => document.querySelector(`[data-testid="component-form"] [data-testid="field-${f}"] [role="combobox"]`)?.textContent === b,
      [field, bus],
    );
  }
  for (const [tab, fields] of Object.entries(values)) {
    await page.click(`${FORM} [role="tab"]:text-is("${tab}")`);
    for (const [attributeName, value] of Object.entries(fields)) {
      const cell = `${FORM} [data-testid="field-${attributeName}"] [data-testid="cell-${attributeName}"]`;
      await page.dblclick(`${cell} span`);
      await page.fill(`${cell} input`, String(value));
      await page.keyboard.press('Enter');
      await waitFor(`${name} ${attributeName} stored`, () => attribute(model.dbPath, id, attributeName)?.Static?.Float === value, 10000);
    }
  }
  await shot(`form-${kind.replace(' ', '-')}`);
  await page.click('[data-testid="component-form-save"]');
  await page.locator(FORM).waitFor({ state: 'detached' });
  return { id, name };
}


/** Opens the database in the page, solves its network from the results view and answers the stored objective. */
async function solveInPage(dbPath, networkName) {
  await openDatabaseInPage(page, dbPath);
  // The file's own name too: the networks of the imports are named alike.
  const current = `${path.basename(dbPath, '.db')} / ${networkName}`;
  await page.getByTestId('status-network').filter({ hasText: current }).waitFor({ timeout: 30000 });
  await page.keyboard.press('Alt+3');
  await page.waitForSelector('[data-testid="results-viewer"]');
  await page.click('[data-testid="solve-network"]');
  const [network] = call('list_networks', { request: { db_path: dbPath } });
  const result = await waitFor(`the solve of ${networkName}`, () => call('get_solve_results', { dbPath, networkId: network.id, scenarioId: null }), 120000);
  await page.waitForSelector('[data-testid="metric-card"]', { timeout: 60000 });
  return result.objective_value;
}

/** The header of a CSV file: its column names. */
const header = (file) => readFileSync(file, 'utf8').split('\n')[0].split(',');

let objective;

test('a network made in the form solves with its storage free and its dispatch unfixed', async () => {
  await openDatabaseInPage(page, model.dbPath);
  await page.getByTestId('status-network').filter({ hasText: 'Form Grid' }).waitFor({ timeout: 30000 });
  await page.keyboard.press('Alt+2');
  const a = await makeInForm('Buses', 'bus');
  const b = await makeInForm('Buses', 'bus');
  const generator = await makeInForm('Generators', 'generator', {
    buses: { bus_id: a.name },
    values: { Power: { p_nom: 200 }, Economics: { marginal_cost: 10 } },
  });
  await makeInForm('Links', 'link', { buses: { bus0_id: a.name, bus1_id: b.name }, values: { Power: { p_nom: 100 } } });
  const storage = await makeInForm('Storage Units', 'storage unit', { buses: { bus_id: b.name }, values: { Power: { p_nom: 50, max_hours: 4 } } });
  await makeInForm('Loads', 'load', { buses: { bus_id: b.name }, values: { Power: { p_set: 50 } } });
  // The form stored the rule defaults, which PyPSA's "not set" stands for here.
  assert.deepEqual(attribute(model.dbPath, generator.id, 'p_set'), { Static: { Float: 0 } });
  assert.deepEqual(attribute(model.dbPath, generator.id, 'ramp_limit_up'), { Static: { Float: 1 } });
  assert.deepEqual(attribute(model.dbPath, storage.id, 'state_of_charge_set'), { Static: { Float: 1 } });

  // 50 MW carried over the link from the generator at 10 in every hour; the
  // storage unit, free, is left empty (pinned at 1 MWh it would cost 10 more).
  objective = await solveInPage(model.dbPath, 'Form Grid');
  assert.ok(Math.abs(objective - 50 * 10 * HOURS) < 1e-6, `objective ${objective}`);
  await shot('solved');
});

test('its CSV and NetCDF exports leave those defaults empty, and each solves again to the same objective', async () => {
  const csv = path.join(model.folder, 'form-grid_csv');
  const nc = path.join(model.folder, 'form-grid.nc');
  await fileMenu(page, 'Export', 'CSV Folder');
  let dialog = page.getByTestId('csv-export-dialog');
  await dialog.getByLabel('Select Network').selectOption({ label: 'Form Grid (form-grid)' });
  await dialog.getByLabel('Output Directory').fill(csv);
  await dialog.getByRole('button', { name: 'Export Network' }).click();
  await jobQueued(dialog);
  await followJob(page, 'Export CSV: Form Grid');
  await fileMenu(page, 'Export', 'PyPSA NetCDF');
  dialog = page.getByTestId('netcdf-export-dialog');
  await dialog.getByLabel('Select Network').selectOption({ label: 'Form Grid (form-grid)' });
  await dialog.getByLabel('Output NetCDF File').fill(nc);
  await dialog.getByRole('button', { name: 'Export Network' }).click();
  await jobQueued(dialog);
  await followJob(page, 'Export NetCDF: Form Grid');
  await shot('exported');

  const unset = { generators: ['p_set', 'ramp_limit_up', 'ramp_limit_down'], links: ['p_set', 'ramp_limit_up', 'ramp_limit_down'], storage_units: ['p_set', 'state_of_charge_set'] };
  const variables = spawnSync('ncdump', ['-h', nc], { encoding: 'utf8' }).stdout;
  assert.match(variables, /generators_p_nom\(/, 'the NetCDF file holds the static values');
  for (const [list, attributes] of Object.entries(unset)) {
    const columns = header(path.join(csv, `${list}.csv`));
    assert.ok(columns.includes('p_nom'), `${list}.csv: ${columns}`);
    for (const name of attributes) {
      assert.ok(!columns.includes(name), `${list}.csv has ${name}: ${columns}`);
      assert.doesNotMatch(variables, new RegExp(`\\b${list}_${name}\\(`), `the NetCDF file has ${list}_${name}`);
    }
  }
  // An attribute whose default PyPSA shares is written as stored.
  assert.ok(header(path.join(csv, 'generators.csv')).includes('ramp_limit_start_up'));

  for (const [kind, source, label] of [
    ['CSV Folder', csv, 'Import PyPSA CSV'],
    ['PyPSA NetCDF', nc, 'Import NetCDF'],
  ]) {
    const netcdf = kind === 'PyPSA NetCDF';
    const target = path.join(model.folder, `again-${netcdf ? 'nc' : 'csv'}.db`);
    await fileMenu(page, 'Import', kind);
    dialog = page.getByTestId(netcdf ? 'netcdf-import-dialog' : 'csv-import-dialog');
    await dialog.getByRole('button', { name: 'Browse' }).click();
    await answerPathDialog(page, source);
    await dialog.getByLabel('Output Database File').fill(target);
    await dialog.getByRole('button', { name: 'Import Network' }).click();
    await jobQueued(dialog);
    const row = await followJob(page, label);
    assert.doesNotMatch((await row.textContent()) ?? '', /kept as a series/, 'nothing of the export is taken as fixed');
    const [network] = call('list_networks', { request: { db_path: target } });
    const again = await solveInPage(target, network.name);
    assert.ok(Math.abs(again - objective) < 1e-6, `${kind}: objective ${again}, made in the form ${objective}`);
    await shot(`solved-again-${netcdf ? 'netcdf' : 'csv'}`);
  }
  assert.deepEqual(opened.failures, []);
});
