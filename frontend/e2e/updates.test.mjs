// Updates end to end, in browser mode: a copy of the application in a folder
// of its own, pointed (through the test channel of builds with tests) at a
// release manifest on a loopback server; packages made with tar and signed
// with Debian's minisign. The banner offers the update, a tampered package is
// refused with the error in the banner and the folder left as it was, and
// the signed one installs over both executables.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { BINARY, CHROMIUM_FLAGS, makeHome, SCREENSHOTS, start, stop, waitFor } from './support.mjs';


let home;
let folder; // where the application copy runs from, and what an update replaces
let updates; // the loopback update server
let browser;

const run = (program, args) => {
  const r = spawnSync(program, args, { encoding: 'utf8' });
  assert.equal(r.status, 0, `${program} ${args.join(' ')}: ${r.stderr}`);
};
const sha256 = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');

// The package of release 0.2.3: its version and two executables, the
// application large enough that its download takes a moment.
function makePackage(dir) {
  const staging = path.join(dir, 'staging');
  mkdirSync(staging);
  writeFileSync(path.join(staging, 'version'), '0.2.3\n');
  writeFileSync(path.join(staging, 'voltaryne'), Buffer.concat([Buffer.from('#!/bin/sh\necho "Voltaryne 0.2.3"\nexit 0\n'), randomBytes(3 << 20)]));
  writeFileSync(path.join(staging, 'voltaryne-backend'), '#!/bin/sh\necho "voltaryne-backend 0.2.3"\n');
  const archive = path.join(dir, 'voltaryne-0.2.3-linux-x86_64.tar.gz');
  run('tar', ['-czf', archive, '-C', staging, 'version', 'voltaryne', 'voltaryne-backend']);
  run('/usr/bin/minisign', ['-S', '-s', path.join(dir, 'release.key'), '-m', archive, '-t', 'voltaryne 0.2.3']);
  return {
    bytes: readFileSync(archive),
    signature: readFileSync(`${archive}.minisig`, 'utf8'),
    files: { voltaryne: sha256(path.join(staging, 'voltaryne')), 'voltaryne-backend': sha256(path.join(staging, 'voltaryne-backend')) },
  };
}

// Serves the manifest and whichever package `updates.serving` names, the
// package in pieces over about two seconds.
async function startUpdateServer(pkg, tampered) {
  const state = { serving: 'tampered', requests: [] };
  const server = http.createServer(async (req, res) => {
    state.requests.push(req.url);
    const base = `http://127.0.0.1:${server.address().port}/voltaryne-updates`;
    if (req.url === '/voltaryne-updates/updates.json') {
      res.setHeader('Content-Type', 'application/json');
      res.end(
        JSON.stringify({
          version: '0.2.3',
          notes: 'Faster solves',
          pub_date: '2026-03-01T12:00:00Z',
          platforms: { 'linux-x86_64': { url: `${base}/voltaryne-0.2.3-linux-x86_64.tar.gz`, signature: Buffer.from(pkg.signature).toString('base64') } },
        }),
      );
      return;
    }
    if (req.url === '/voltaryne-updates/voltaryne-0.2.3-linux-x86_64.tar.gz') {
      const body = state.serving === 'tampered' ? tampered : pkg.bytes;
      res.writeHead(200, { 'Content-Type': 'application/gzip', 'Content-Length': body.length });
      const piece = Math.ceil(body.length / 12);
      for (let at = 0; at < body.length && !res.destroyed; at += piece) {
        res.write(body.subarray(at, at + piece));
        await new Promise((r) => setTimeout(r, 150));
      }
      res.end();
      return;
    }
    res.writeHead(404).end();
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { state, endpoint: `http://127.0.0.1:${server.address().port}/voltaryne-updates/updates.json`, close: () => server.close() };
}

let pkg;

before(async () => {
  home = makeHome();
  folder = path.join(home.path, 'opt', 'voltaryne');
  mkdirSync(folder, { recursive: true });
  for (const name of ['voltaryne', 'voltaryne-backend']) copyFileSync(path.join(path.dirname(BINARY), name), path.join(folder, name));
  run('chmod', ['755', path.join(folder, 'voltaryne'), path.join(folder, 'voltaryne-backend')]);
  run('/usr/bin/minisign', ['-G', '-W', '-p', path.join(home.path, 'release.pub'), '-s', path.join(home.path, 'release.key')]);
  pkg = makePackage(home.path);
  const tampered = Buffer.from(pkg.bytes);
  tampered[tampered.length >> 1] ^= 0x20;
  updates = await startUpdateServer(pkg, tampered);
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
});

after(async () => {
  await browser?.close();
  updates?.close();
  await home?.remove();
});

const banner = (page) => page.$eval('[data-testid="update-message"]', (e) => e.textContent).catch(() => null);
const bannerSays = (page, text) =>
  page.waitForFunction((t) => document.querySelector('[data-testid="update-message"]')?.textContent === t, text, { timeout: 30000 });

test('the banner installs a signed update from the loopback server and refuses a tampered one', async () => {
  const env = {
    ...process.env,
    ...home.env,
    VOLTARYNE_UPDATE_ENDPOINT: updates.endpoint,
    VOLTARYNE_UPDATE_PUBLIC_KEY: readFileSync(path.join(home.path, 'release.pub'), 'utf8'),
  };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const before = { voltaryne: sha256(path.join(folder, 'voltaryne')), 'voltaryne-backend': sha256(path.join(folder, 'voltaryne-backend')) };
  // The copy runs, so that what the update replaces is the copy's folder.
  const server = start(['serve'], env, path.join(folder, 'voltaryne'));
  mkdirSync(SCREENSHOTS, { recursive: true });
  try {
    const url = await waitFor('the address', () => {
      const end = server.output.stdout.indexOf('\n');
      return end >= 0 ? server.output.stdout.slice(0, end) : null;
    });
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    const failures = [];
    page.on('pageerror', (error) => failures.push(String(error)));
    await page.goto(url);
    await page.waitForSelector('[data-testid="main-layout"]');

    // A tampered package: downloaded, refused, nothing of it installed.
    await bannerSays(page, 'Update 0.2.3 available');
    await page.screenshot({ path: `${SCREENSHOTS}/update-available.png` });
    await page.click('button:has-text("Install Now")');
    await page.waitForSelector('[data-testid="update-progress"]');
    await page.screenshot({ path: `${SCREENSHOTS}/update-downloading.png` });
    await page.waitForFunction(() => document.querySelector('[data-testid="update-banner"]')?.dataset.kind === 'error', null, { timeout: 30000 });
    assert.equal(
      await banner(page),
      'Update error: The signature of update 0.2.3 does not verify (the signature does not match the file); it was not installed',
    );
    await page.screenshot({ path: `${SCREENSHOTS}/update-refused.png` });
    assert.deepEqual({ voltaryne: sha256(path.join(folder, 'voltaryne')), 'voltaryne-backend': sha256(path.join(folder, 'voltaryne-backend')) }, before);
    assert.deepEqual(readdirSync(folder).sort(), ['voltaryne', 'voltaryne-backend']);
    assert.match(home.readLog(), /Update 0\.2\.3 refused: its signature does not verify/);

    // The signed package, found by the check of a new start of the layout.
    updates.state.serving = 'signed';
    await page.reload();
    await bannerSays(page, 'Update 0.2.3 available');
    await page.click('button:has-text("Install Now")');
    await bannerSays(page, 'Update 0.2.3 installed');
    await page.screenshot({ path: `${SCREENSHOTS}/update-installed.png` });
    assert.deepEqual({ voltaryne: sha256(path.join(folder, 'voltaryne')), 'voltaryne-backend': sha256(path.join(folder, 'voltaryne-backend')) }, pkg.files);
    for (const name of ['voltaryne', 'voltaryne-backend']) assert.equal(statSync(path.join(folder, name)).mode & 0o777, 0o755, name);
    assert.deepEqual(readdirSync(folder).sort(), ['voltaryne', 'voltaryne-backend']);
    assert.match(home.readLog(), new RegExp(`Update 0\\.2\\.3 installed into ${folder.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`));

    // Browser mode cannot restart itself: the restart message goes away and the application runs on.
    await page.click('button:has-text("Restart Now")');
    await page.waitForFunction(() => !document.querySelector('[data-testid="update-banner"]'));
    assert.equal(server.child.exitCode, null);
    assert.deepEqual(failures, []);
    assert.deepEqual(
      updates.state.requests.filter((r) => r.endsWith('.tar.gz')).length,
      2,
      'one download of each package',
    );
    await page.close();
  } finally {
    const { code } = await stop(server);
    assert.equal(code, 0, server.output.stderr);
  }
});
