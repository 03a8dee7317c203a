// The file browser follows an import, end to end in browser mode with the
// analysis backend: a PyPSA CSV folder imported through "Import PyPSA CSV
// Files" into a database in a folder that does not exist yet; when the job list sees the job
// complete (its message naming the database: "… saved to /path/net.db"),
// the Directory panel shows that folder with the new file in it.
// Screenshots land in e2e/screenshots/follow-import-*.png.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { answerPathDialog, fileMenu, invoke, openBrowserMode, SCREENSHOTS } from './support.mjs';

let opened;
let page;

before(async () => {
  opened = await openBrowserMode({
    // The Directory panel starts in the home folder.
    prepare: (env, home) => invoke(env, 'set_user_setting', { key: 'last_directory', value: home.path }),
  });
  page = opened.page;
});

after(() => opened?.close());

test('after a CSV import into another folder, the Directory panel shows that folder and the new database', async () => {
  const { home } = opened;
  const csv = path.join(home.path, 'incoming', 'baltic');
  const target = path.join(home.path, 'imports', 'baltic.db');
  mkdirSync(csv, { recursive: true });
  // The target's folder does not exist yet: the import makes it.
  const hours = Array.from({ length: 24 }, (_, h) => `2030-01-01 ${String(h).padStart(2, '0')}:00:00`);
  writeFileSync(path.join(csv, 'snapshots.csv'), `snapshot\n${hours.join('\n')}\n`);
  writeFileSync(path.join(csv, 'buses.csv'), 'name,v_nom,x,y\nRiga,330.0,24.1,56.9\nVilnius,330.0,25.3,54.7\n');
  writeFileSync(path.join(csv, 'lines.csv'), 'name,bus0,bus1,x,s_nom\nRiga-Vilnius,Riga,Vilnius,0.1,500.0\n');

  const folderShown = page.getByTestId('current-folder');
  assert.equal(await folderShown.textContent(), home.path);
  await fileMenu(page, 'Import', 'CSV Folder');
  const dialog = page.getByTestId('csv-import-dialog');
  await dialog.getByRole('button', { name: 'Browse' }).click();
  await answerPathDialog(page, csv);
  await dialog.getByLabel('Output Database File').fill(target);
  await dialog.getByRole('button', { name: 'Import Network' }).click();
  await dialog.getByTestId('transfer-queued').waitFor();

  const row = page.locator('tr[data-job-id]', { hasText: 'Import PyPSA CSV: baltic' }).first();
  await row.waitFor({ timeout: 30000 });
  await page.waitForFunction((el) => el?.getAttribute('data-status') === 'completed', await row.elementHandle(), { timeout: 120000 });
  const message = (await row.textContent()) ?? '';
  await page.waitForFunction(
    (folder) => document.querySelector('[data-testid="current-folder"]')?.textContent === folder,
    path.dirname(target),
    { timeout: 30000 },
  ).catch(() => assert.fail(`the Directory panel stayed at ${home.path}; the job's row reads: ${message}`));
  await page.getByTestId('file-browser').getByText('baltic.db', { exact: true }).waitFor();
  await page.screenshot({ path: `${SCREENSHOTS}/follow-import-followed.png` });
});
