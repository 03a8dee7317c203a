// The backend's job lines in the Logs tab, end to end in browser mode:
// `voltaryne serve` with its analysis backend, Debian's Chromium, the real
// page. A modeller imports PyPSA's ac-dc-meshed CSV folder from the menu and
// reads in the Logs tab that the job started and what the import made and
// changed: the job's whole report, as the backend wrote it on its standard
// output. Then a generator is made committable and the network solved: the
// solve's warning that unit commitment was left aside shows there too.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { answerPathDialog, fileMenu, invoke, openBrowserMode, SCREENSHOTS, waitFor } from './support.mjs';

const MESHED = path.resolve(import.meta.dirname, '..', '..', 'tests', 'fixtures', 'pypsa', 'ac-dc-meshed');

let opened;
let home;
let token;
let imported; // { dbPath, networkId }
let page;

before(async () => {
  opened = await openBrowserMode({ page: { viewport: { width: 1400, height: 900 } } });
  ({ home, page } = opened);
  token = new URL(opened.url).hash.match(/token=([^&]+)/)[1];
});

after(() => opened?.close());

test("an import's start and its whole report show in the Logs tab", async () => {
  const logsTab = page.getByRole('tab', { name: 'Logs', exact: true });
  if ((await logsTab.count()) === 0) await page.keyboard.press('Control+J'); // the bottom panel
  await logsTab.click();
  await page.locator('[data-testid="logs-viewer"][data-listening="true"]').waitFor();

  const target = path.join(home.path, 'models', 'meshed.db');
  mkdirSync(path.dirname(target), { recursive: true });
  await fileMenu(page, 'Import', 'CSV Folder');
  const dialog = page.getByTestId('csv-import-dialog');
  await dialog.getByRole('button', { name: 'Browse' }).click();
  await answerPathDialog(page, MESHED);
  await dialog.getByLabel('Network Name').fill('meshed');
  await dialog.getByLabel('Output Database File').fill(target);
  await dialog.getByRole('button', { name: 'Import Network' }).click();
  await dialog.getByTestId('transfer-queued').waitFor({ timeout: 30000 });
  await dialog.press('Escape');
  await logsTab.click(); // a queued job brings the job list up

  const lines = page.getByTestId('log-lines');
  const report = await waitFor(
    'the import report in the Logs tab',
    async () => {
      const text = (await lines.count()) > 0 ? await lines.innerText() : '';
      return text.split('\n').find((line) => line.includes('(Import PyPSA CSV: meshed) completed: '));
    },
    120000,
  );
  const all = await lines.innerText();
  assert.match(all, /\(Import PyPSA CSV: meshed\) started/);
  // The report is the job's whole message: the counts of what was made and
  // the notes on what changed, in one line.
  assert.match(report, /completed: Imported network \d+, saved to \S+\.db: .*buses.*; \d+ carriers, \d+ values, \d+ timeseries/);
  imported = { dbPath: target, networkId: Number(report.match(/Imported network (\d+)/)[1]) };
  await page.screenshot({ path: path.join(SCREENSHOTS, 'job-lines-logs.png') });
});

// Lines of the Logs tab that hold `text`, once one does.
async function logLinesWith(what, text) {
  const lines = page.getByTestId('log-lines');
  return waitFor(what, async () => {
    const all = (await lines.count()) > 0 ? await lines.innerText() : '';
    const found = all.split('\n').filter((line) => line.includes(text));
    return found.length > 0 && found;
  }, 120000);
}

test("a solve's warnings on inputs it left aside show in the Logs tab", async () => {
  assert.ok(imported, 'the network imported above');
  const { env } = opened;
  const generators = invoke(env, 'list_components', {
    request: { db_path: imported.dbPath, network_id: imported.networkId, component_type: 'GENERATOR' },
  });
  const chosen = generators[0];
  invoke(env, 'set_boolean_attribute', {
    dbPath: imported.dbPath, componentId: chosen.id, attributeName: 'committable', value: true, scenarioId: null,
  });
  // Queued through the page's own bridge, as the tree's "Solve Network" does.
  const queued = await page.evaluate(
    async ({ token, args }) => {
      const r = await fetch('/bridge/invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Voltaryne-Token': token },
        body: JSON.stringify({ cmd: 'queue_solve_network', args }),
      });
      return r.json();
    },
    { token, args: { dbPath: imported.dbPath, networkId: imported.networkId, networkName: 'meshed', scenarioId: null, solverName: null } },
  );
  assert.equal(queued.ok, true, JSON.stringify(queued));
  const [done] = await logLinesWith("the solve's completion in the Logs tab", '(Solve Network: meshed) completed: ');
  assert.match(done, /GENERATOR 'committable' \(unit commitment\) is not modelled and was left aside: 1 component sets it: /);
  assert.ok(done.includes(chosen.name), `the line names ${chosen.name}: ${done}`);
  await page.getByTestId('log-lines').getByText("'committable'", { exact: false }).first().scrollIntoViewIfNeeded();
  await page.screenshot({ path: path.join(SCREENSHOTS, 'job-lines-solve-warnings.png') });
});
