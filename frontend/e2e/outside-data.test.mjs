// Outside data end to end in browser mode: the weather service's key and
// address given in the settings dialog (a stand-in of the service that the
// test runs on 127.0.0.1), capacity factors fetched into a generator's
// p_max_pu from the timeseries editor and saved, the chart exported as CSV
// and PNG, and a refusal of the service shown without the key. Everything
// goes through the real page, the native `http_request` and its allow-list.
// Screenshots land in e2e/screenshots/outside-data-*.png.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { after, before, test } from 'node:test';
import { createModel, invoke, openBrowserMode, openDatabaseInPage, revealInGrid, SCREENSHOTS, waitFor } from './support.mjs';

const KEY = 'wx-e2e-0123456789';

let opened;
let env;
let page;
let model;
let standIn;
const requests = [];
const replies = [];

/** The weather service's stand-in: records each request and answers the next queued reply. */
function startStandIn() {
  const service = http.createServer((request, response) => {
    let body = '';
    request.setEncoding('utf8');
    request.on('data', (d) => (body += d));
    request.on('end', () => {
      requests.push({ method: request.method, url: request.url, headers: request.headers, body });
      const [status, answer] = replies.shift() ?? [404, { detail: 'nothing queued' }];
      response.writeHead(status, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify(answer));
    });
  });
  return new Promise((resolve) => service.listen(0, '127.0.0.1', () => resolve(service)));
}

before(async () => {
  standIn = await startStandIn();
  opened = await openBrowserMode({
    prepare(env) {
      model = createModel(env, env.HOME);
    },
    page: { viewport: { width: 1400, height: 900 }, acceptDownloads: true },
  });
  ({ env, page } = opened);
});

after(async () => {
  await opened?.close();
  await new Promise((resolve) => (standIn ? standIn.close(resolve) : resolve()));
});

const shot = (name) => page.screenshot({ path: `${SCREENSHOTS}/outside-data-${name}.png` });
const editor = () => page.getByTestId('timeseries-editor');

async function chooseIn(label, option) {
  await editor().getByRole('combobox', { name: label }).click();
  await page.getByRole('option', { name: option, exact: true }).click();
}

test("the weather service's key and address are given in the settings dialog", async () => {
  const base = `http://127.0.0.1:${standIn.address().port}/teravane`;
  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  const dialog = page.getByTestId('settings-dialog');
  await dialog.getByRole('button', { name: 'Teravane Outside Data' }).click();
  await dialog.getByLabel('Weather API Key', { exact: true }).fill(KEY);
  await dialog.getByLabel('Weather Service Address', { exact: true }).fill(base);
  await shot('settings');
  await dialog.getByRole('button', { name: 'Save Settings' }).click();
  await dialog.getByText('Settings saved successfully!').waitFor();
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await dialog.waitFor({ state: 'detached' });
  assert.equal(invoke(env, 'get_user_setting', { key: 'weather_api_key' }), KEY);
  assert.equal(invoke(env, 'get_user_setting', { key: 'weather_api_url' }), base);
});

test("capacity factors from the weather service become the generator's p_max_pu", async () => {
  const periods = invoke(env, 'get_network_time_periods', { request: { db_path: model.dbPath, network_id: model.network.id } });
  // The service answers the start year's hours; the editor matches them by month, day and hour.
  replies.push([200, { data: Array.from({ length: 24 }, (_, h) => ({ time: `2020-01-01T${String(h).padStart(2, '0')}:00`, capacity_factor: h / 100 })) }]);
  await openDatabaseInPage(page, model.dbPath);
  await page.waitForFunction(() => document.querySelector('[data-testid="status-network"]')?.textContent?.includes('Northern Grid'));
  await page.keyboard.press('Alt+2');
  await page.click('[aria-label="Table type"]');
  await page.click('[role="option"]:text-is("Generators")');
  await page.waitForSelector('[data-testid="row-Hydro North"]');
  const button = '[data-testid="row-Hydro North"] [data-testid="timeseries-button-p_max_pu"]';
  await revealInGrid(page, button);
  await page.click(button);
  await editor().waitFor();
  await chooseIn('Data source', 'Teravane Capacity Factors');
  await editor().getByRole('button', { name: 'Fetch Capacity Factors' }).click();
  await editor().getByTestId('chart-plot').waitFor();
  await shot('fetched');

  assert.equal(requests.length, 1);
  const [sent] = requests;
  assert.equal(sent.method, 'POST');
  assert.equal(sent.url, '/teravane/v1/capacity-factors');
  assert.equal(sent.headers['content-type'], 'application/json');
  assert.equal(sent.headers['x-api-key'], undefined, 'the weather service takes its key in the body');
  assert.equal(
    sent.body,
    `{"metadata":{"api_key":"${KEY}","user_plan":"free"},"model_type":"wind_capacity_factor","generator_name":"Generic_Wind",` +
      '"latitude":59.5,"longitude":18,"start_time":"2020-01-01","end_time":"2021-01-01","resolution":"1H"}',
  );

  // The chart's exports: the rows it shows as "hour,value", and the plot as a PNG image.
  const [csv] = await Promise.all([page.waitForEvent('download'), editor().getByRole('button', { name: 'Export CSV' }).click()]);
  assert.equal(csv.suggestedFilename(), 'Hydro North_p_max_pu_timeseries.csv');
  const lines = readFileSync(await csv.path(), 'utf8').split('\n');
  assert.deepEqual(lines.slice(0, 3), ['hour,value', `${periods[0].formatted_time},0`, `${periods[1].formatted_time},0.01`]);
  assert.equal(lines.length, periods.length + 1);
  const [png] = await Promise.all([page.waitForEvent('download'), editor().getByRole('button', { name: 'Export PNG' }).click()]);
  assert.equal(png.suggestedFilename(), 'Hydro North_p_max_pu_timeseries.png');
  assert.deepEqual([...readFileSync(await png.path()).subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

  await editor().getByRole('button', { name: 'Save', exact: true }).click();
  await page.getByTestId('timeseries-modal').waitFor({ state: 'detached' });
  const hydro = invoke(env, 'list_components', { request: { db_path: model.dbPath, network_id: model.network.id, component_type: 'GENERATOR' } }).find(
    (g) => g.name === 'Hydro North',
  );
  const stored = invoke(env, 'get_timeseries_attribute', { dbPath: model.dbPath, componentId: hydro.id, attributeName: 'p_max_pu', scenarioId: null });
  assert.deepEqual(
    stored.map((p) => p.value),
    periods.map((p) => new Date(p.timestamp * 1000).getUTCHours() / 100),
  );
  assert.deepEqual(opened.failures, []);
});

test('a refusal of the service is told without the key', async () => {
  replies.push([401, { detail: `unknown key ${KEY}` }]);
  const button = '[data-testid="row-Hydro North"] [data-testid="timeseries-button-p_max_pu"]';
  await page.click(button);
  await editor().waitFor();
  await chooseIn('Data source', 'Teravane Climate Data');
  opened.alerts.length = 0;
  await editor().getByRole('button', { name: 'Fetch Climate Data' }).click();
  const notice = editor().getByTestId('editor-notice');
  await notice.waitFor();
  assert.equal(await notice.textContent(), 'Failed to fetch climate data: HTTP 401 Unauthorized - {"detail":"unknown key [key]"}');
  await waitFor('the alert', () => opened.alerts.length > 0);
  assert.deepEqual(opened.alerts, ['Failed to fetch climate data']);
  assert.equal(requests.at(-1).url, '/teravane/v1/climate-data');
  assert.match(requests.at(-1).body, /"variables":\["temperature_2m"\]\}$/);
  await shot('refused');
  assert.ok(!opened.server.output.stdout.includes(KEY) && !opened.server.output.stderr.includes(KEY), 'the key is in no output of the application');
  assert.ok(!opened.home.readLog().includes(KEY), 'the key is not in the log');
  await editor().getByRole('button', { name: 'Close' }).click();
});
