// The file browser follows an import to the database it made: the backend's
// last message of the job names the file after "saved to" (the page reads the
// path from there), and once the job completes the browser shows that file's
// folder, with the new file in it.
// Browser mode (voltaryne serve) in Chromium; screenshots in e2e/screenshots.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { answerPathDialog, fileMenu, SCREENSHOTS, servedPage } from './support.mjs';

let served;
let home;
let page;

before(async () => {
  served = await servedPage();
  ({ home, page } = served);
});

after(async () => {
  await served?.close();
});

const shot = (name) => page.screenshot({ path: path.join(SCREENSHOTS, name) });

test('a CSV import into a new folder: once it completes, the file browser shows that folder and the new file', async () => {
  const csv = path.join(home.path, 'incoming', 'baltic');
  mkdirSync(csv, { recursive: true });
  const hours = Array.from({ length: 24 }, (_, h) => `2030-01-01 ${String(h).padStart(2, '0')}:00:00`);
  writeFileSync(path.join(csv, 'snapshots.csv'), `snapshot\n${hours.join('\n')}\n`);
  writeFileSync(path.join(csv, 'buses.csv'), 'name,v_nom,x,y\nRiga,330.0,24.1,56.9\nVilnius,330.0,25.3,54.7\n');
  writeFileSync(path.join(csv, 'lines.csv'), 'name,bus0,bus1,x,s_nom\nRiga-Vilnius,Riga,Vilnius,0.1,500.0\n');
  // A folder the browser has never shown: the import makes it.
  const target = path.join(home.path, 'imported-models', 'baltic.db');
  const folder = page.getByTestId('current-folder');
  await folder.waitFor();
  assert.notEqual(await folder.textContent(), path.dirname(target));

  await fileMenu(page, 'Import', 'CSV Folder');
  const dialog = page.getByTestId('csv-import-dialog');
  await dialog.getByRole('button', { name: 'Browse' }).click();
  await answerPathDialog(page, csv);
  await dialog.getByLabel('Output Database File').fill(target);
  await dialog.getByRole('button', { name: 'Import Network' }).click();

  const row = page.locator('tr[data-job-id]', { hasText: 'Import PyPSA CSV: baltic' }).first();
  await row.waitFor({ timeout: 30000 });
  await page.waitForFunction((el) => el?.getAttribute('data-status') === 'completed', await row.elementHandle(), {
    timeout: 120000,
  });
  await page.waitForFunction(
    (wanted) => document.querySelector('[data-testid="current-folder"]')?.textContent === wanted,
    path.dirname(target),
    { timeout: 30000 },
  );
  await page.getByTestId('file-browser').getByText('baltic.db', { exact: true }).waitFor();
  // Out of the way of the picture (Escape closes it where it still shows).
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  await shot('import-follow-file-browser.png');
});
