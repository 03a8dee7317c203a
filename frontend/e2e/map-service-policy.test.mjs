// The page's content-security policy and the map's tile service, in browser
// mode with WebGL in software: the policy admits the service always; without
// a MapTiler key the map sends it nothing and draws its built-in base map;
// with a key, also one saved in the map's key dialog while the page runs, the
// map reads its style, tiles and sprite from it (a stand-in on 127.0.0.1 that
// Chromium reaches under the service's name, with a certificate of its own)
// without one refusal.
// Screenshots land in e2e/screenshots/map-service-*.png.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { WEBGL_FLAGS } from './map-model.mjs';
import { invoke, openBrowserMode, SCREENSHOTS, waitFor } from './support.mjs';

const SERVICE = 'https://api.maptiler.com';
const KEY = 'map-e2e-key';
// A 1×1 transparent PNG: the sprite's image.
const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==', 'base64');

let opened;
let standIn;
const requests = [];

/** The tile service's stand-in: a style with a vector source and a sprite, empty tiles. */
function startStandIn(folder) {
  const key = path.join(folder, 'service.key');
  const cert = path.join(folder, 'service.crt');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert, '-days', '1', '-subj', '/CN=api.maptiler.com'], {
    stdio: 'ignore',
  });
  const style = {
    version: 8,
    sources: { service: { type: 'vector', tiles: [`${SERVICE}/tiles/v3/{z}/{x}/{y}.pbf?key=${KEY}`], maxzoom: 2 } },
    sprite: `${SERVICE}/maps/dataviz/sprite`,
    layers: [
      { id: 'service-background', type: 'background', paint: { 'background-color': '#cfe3ef' } },
      { id: 'service-land', type: 'fill', source: 'service', 'source-layer': 'land', paint: { 'fill-color': '#f1efe8' } },
    ],
  };
  const service = https.createServer({ key: readFileSync(key), cert: readFileSync(cert) }, (request, response) => {
    requests.push(request.url);
    const address = new URL(request.url, SERVICE);
    const cors = { 'Access-Control-Allow-Origin': '*' };
    if (/^\/maps\/[^/]+\/style\.json$/.test(address.pathname)) {
      response.writeHead(200, { ...cors, 'Content-Type': 'application/json' });
      response.end(JSON.stringify(style));
    } else if (/^\/maps\/[^/]+\/sprite(@2x)?\.json$/.test(address.pathname)) {
      response.writeHead(200, { ...cors, 'Content-Type': 'application/json' });
      response.end('{}');
    } else if (/^\/maps\/[^/]+\/sprite(@2x)?\.png$/.test(address.pathname)) {
      response.writeHead(200, { ...cors, 'Content-Type': 'image/png' });
      response.end(PIXEL);
    } else if (address.pathname.startsWith('/tiles/')) {
      response.writeHead(200, { ...cors, 'Content-Type': 'application/x-protobuf' });
      response.end();
    } else {
      response.writeHead(404, cors);
      response.end();
    }
  });
  return new Promise((resolve) => service.listen(0, '127.0.0.1', () => resolve(service)));
}

before(async () => {
  opened = await openBrowserMode({
    prepare: async (env, home) => (standIn = await startStandIn(home.path)),
    args: (service) => [...WEBGL_FLAGS, `--host-resolver-rules=MAP api.maptiler.com 127.0.0.1:${service.address().port}`, '--ignore-certificate-errors'],
    page: false,
  });
});

after(async () => {
  await opened?.close();
  await new Promise((resolve) => (standIn ? standIn.close(resolve) : resolve()));
});

/** A page that records every refusal of the policy; answers it, the policy it was sent and the refusals. */
async function openPage() {
  const page = await opened.browser.newPage({ viewport: { width: 1280, height: 720 } });
  await page.addInitScript(() => {
    window.__refusals = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__refusals.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  const response = await page.goto(opened.url);
  await page.waitForFunction(() => window.__voltaryneMap?.map?.loaded(), null, { timeout: 60000 });
  return { page, policy: response.headers()['content-security-policy'] };
}

const directive = (policy, name) => policy.split(';').map((d) => d.trim()).find((d) => d.startsWith(`${name} `)) ?? '';

test('without a key the map sends the service nothing and draws its built-in base map', async () => {
  const { page, policy } = await openPage();
  assert.ok(directive(policy, 'connect-src').includes(SERVICE), policy);
  assert.equal(await page.evaluate(() => window.__voltaryneMap.offline), true);
  assert.deepEqual(requests, []);
  assert.deepEqual(await page.evaluate(() => window.__refusals), []);
  await page.close();
});

/** The service's paths that the map asked for, without their queries. */
const asked = () => requests.map((r) => r.replace(/\?.*$/, ''));

function assertStyleRead() {
  assert.ok(asked().includes('/maps/dataviz/style.json'), asked().join(' '));
  assert.ok(asked().some((r) => r.startsWith('/tiles/v3/')), asked().join(' '));
  assert.ok(asked().some((r) => /^\/maps\/dataviz\/sprite(@2x)?\.(json|png)$/.test(r)), asked().join(' '));
  assert.ok(requests.find((r) => r.startsWith('/maps/dataviz/style.json')).endsWith(`?key=${KEY}`));
}

test("a key saved in the map's key dialog counts at once, without a reload", async () => {
  const { page } = await openPage();
  assert.equal(await page.evaluate(() => window.__voltaryneMap.offline), true);
  await page.evaluate(() => (window.__samePage = true));
  await page.getByRole('button', { name: 'Offline base map' }).click();
  await page.getByRole('button', { name: 'Add a MapTiler key' }).click();
  const dialog = page.getByTestId('maptiler-key-dialog');
  await dialog.getByPlaceholder('Enter your MapTiler API key').fill(KEY);
  await page.screenshot({ path: `${SCREENSHOTS}/map-service-key-dialog.png` });
  await dialog.getByRole('button', { name: 'Save API Key' }).click();
  await page.waitForFunction(() => window.__voltaryneMap.map.getLayer('service-land') !== undefined, null, { timeout: 30000 });
  assert.equal(await page.evaluate(() => window.__samePage), true, 'the page was not reloaded');
  assert.equal(await page.evaluate(() => window.__voltaryneMap.offline), false);
  await waitFor('the first tile asked for', () => asked().some((r) => r.startsWith('/tiles/v3/')), 30000);
  assertStyleRead();
  assert.deepEqual(await page.evaluate(() => window.__refusals), []);
  await page.screenshot({ path: `${SCREENSHOTS}/map-service-key-saved.png` });
  await page.close();
  invoke(opened.env, 'set_user_setting', { key: 'maptiler_api_key', value: '' });
  requests.length = 0;
});

test('with a key the policy admits the tile service and the map draws its style', async () => {
  invoke(opened.env, 'set_user_setting', { key: 'maptiler_api_key', value: KEY });
  const { page, policy } = await openPage();
  assert.ok(directive(policy, 'connect-src').includes(SERVICE), policy);
  assert.ok(directive(policy, 'img-src').includes(SERVICE), policy);
  await page.waitForFunction(() => window.__voltaryneMap.map.getLayer('service-land') !== undefined, null, { timeout: 30000 });
  assert.equal(await page.evaluate(() => window.__voltaryneMap.offline), false);
  assertStyleRead();
  assert.deepEqual(await page.evaluate(() => window.__refusals), []);
  await page.screenshot({ path: `${SCREENSHOTS}/map-service-style.png` });
  await page.close();
});
