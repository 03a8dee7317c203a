// Browser mode end to end: `voltaryne serve` in a temporary HOME, Debian's
// Chromium driven by playwright-core, the real page, commands and events.
import assert from 'node:assert/strict';
import { appendFileSync, mkdirSync, readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { CHROMIUM_FLAGS, createModel, createSolvableModel, LOG_LINE, makeHome, openDatabaseInPage, SCREENSHOTS, servedAddress, start, stop, waitFor } from './support.mjs';


let home;
let server;
let address; // {url, port, token}
let browser;
let dialogAnswers; // the scripted dialogs' queue

before(async () => {
  home = makeHome();
  const env = { ...process.env, ...home.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  dialogAnswers = path.join(home.path, 'dialog-answers');
  env.VOLTARYNE_DIALOG_ANSWERS = dialogAnswers;
  server = start(['serve'], env);
  const firstLine = await servedAddress(server);
  const match = /^http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]{64})$/.exec(firstLine);
  assert.ok(match, `the first line of standard output is the address to open, got: ${firstLine}`);
  address = { url: firstLine, port: Number(match[1]), token: match[2] };
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
});

after(async () => {
  await browser?.close();
  if (server && server.child.exitCode === null) await stop(server);
  await home?.remove();
});

// A raw request, so that Host and Origin can be anything a browser of
// another site (or a rebound DNS name) would send.
function request(path, { method = 'GET', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: address.port, path, method, headers }, (res) => {
      let text = '';
      res.setEncoding('utf8').on('data', (d) => (text += d));
      res.on('end', () => resolve({ status: res.statusCode, text }));
      if (res.headers['content-type']?.startsWith('text/event-stream')) {
        resolve({ status: res.statusCode, text: '' });
        req.destroy();
      }
    });
    req.on('error', reject);
    if (body) req.write(body);
    req.end();
  });
}

// A page of another origin in the same browser (another port is another site).
async function otherSite() {
  const server = http.createServer((_, res) => res.end('<!doctype html><title>other</title>'));
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

const invokeBody = JSON.stringify({ cmd: 'get_log_directory', args: {} });

test('bridge requests without the token, or from another site, are refused', async () => {
  const token = { 'X-Voltaryne-Token': address.token, 'Content-Type': 'application/json' };
  const own = `127.0.0.1:${address.port}`;
  const cases = [
    ['the token', { headers: token }, 200],
    ['no token', { headers: { 'Content-Type': 'application/json' } }, 401],
    ['a wrong token', { headers: { ...token, 'X-Voltaryne-Token': '0'.repeat(64) } }, 401],
    ['a foreign Origin', { headers: { ...token, Origin: 'http://evil.example' } }, 403],
    ['a foreign Host', { headers: { ...token, Host: `evil.example:${address.port}` } }, 403],
    ['our own Origin', { headers: { ...token, Origin: `http://${own}` } }, 200],
  ];
  for (const [name, options, status] of cases) {
    const response = await request('/bridge/invoke', { method: 'POST', body: invokeBody, ...options });
    assert.equal(response.status, status, `${name}: ${response.text}`);
  }
  // The events are a WebSocket (its token comes as its first message, see below).
  assert.equal((await request('/bridge/events')).status, 426);
  assert.equal((await request('/bridge/events', { headers: { Origin: 'http://evil.example' } })).status, 403);
  assert.equal((await request('/assets/map-symbols/circle.svg')).status, 200);
  assert.equal((await request('/no-such-file.js')).status, 404);
  // A body the server has no use for is not read: the answer comes at once.
  const unread = await request('/index.html', { method: 'POST', headers: { 'Content-Length': String(512 << 20) } });
  assert.equal(unread.status, 405);
});

// The event stream of a page, opened in the page itself; resolves with the
// first message, or the close code.
const openEventStream = (page, token) =>
  page.evaluate(
    (token) =>
      new Promise((resolve) => {
        const ws = new WebSocket(`ws://${location.host}/bridge/events`);
        ws.onopen = () => ws.send(token);
        ws.onmessage = (m) => {
          resolve(m.data);
          ws.close();
        };
        ws.onclose = (e) => resolve(`closed ${e.code} ${e.reason}`);
      }),
    token,
  );

test('the event stream takes the token as its first message, and from our own pages only', async () => {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${address.port}/no-such-page`);
  assert.equal(await openEventStream(page, address.token), '{"event":"bridge://connection","payload":{"state":"connected"}}');
  assert.equal(
    await openEventStream(page, '0'.repeat(64)),
    'closed 4401 Unauthorized: open the address that `voltaryne serve` printed',
  );
  // Another site's page can open no stream to us, token or not.
  const other = await otherSite();
  await page.goto(other.url);
  const foreign = await page.evaluate(
    ({ port, token }) =>
      new Promise((resolve) => {
        const ws = new WebSocket(`ws://127.0.0.1:${port}/bridge/events`);
        ws.onopen = () => ws.send(token);
        ws.onmessage = (m) => resolve(m.data);
        ws.onerror = () => resolve('refused');
      }),
    { port: address.port, token: address.token },
  );
  assert.equal(foreign, 'refused');
  await page.close();
  other.close();
});

test('many tabs of one browser all work: each holds its events without starving the calls', async () => {
  // One browser profile: the browser allows six connections to an address,
  // which six held event streams used to take.
  const context = await browser.newContext();
  const pages = [];
  for (let i = 0; i < 9; i++) {
    const page = await context.newPage();
    await page.goto(address.url);
    await page.waitForSelector('[data-testid="main-layout"]', { timeout: 15000 });
    pages.push(page);
  }
  const answers = await Promise.all(
    pages.map((page) =>
      page.evaluate(
        async ({ token }) => {
          const r = await fetch('/bridge/invoke', {
            method: 'POST',
            headers: { 'Content-Type': 'application/json', 'X-Voltaryne-Token': token },
            body: JSON.stringify({ cmd: 'get_log_directory', args: {} }),
          });
          return (await r.json()).ok;
        },
        { token: address.token },
      ),
    ),
  );
  assert.deepEqual(answers, pages.map(() => true));
  for (const page of pages) assert.equal(await page.$('[data-testid="connection-banner"]'), null);
  await context.close();
});

test('the memory of a large call goes back to the system', async () => {
  const rss = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${server.child.pid}/status`, 'utf8'))[1]) >> 10;
  const before = rss();
  const body = JSON.stringify({ cmd: 'get_log_directory', args: { pad: 'x'.repeat(48 << 20) } });
  for (let i = 0; i < 2; i++) {
    const answer = await request('/bridge/invoke', {
      method: 'POST',
      headers: { 'X-Voltaryne-Token': address.token, 'Content-Type': 'application/json' },
      body,
    });
    assert.equal(answer.status, 200, answer.text);
  }
  const peak = rss();
  assert.ok(peak > before + 48, `the calls took memory: ${before} MB, then ${peak} MB`);
  await waitFor(`the memory to go back (${before} MB before, ${peak} MB after the calls)`, () => rss() < before + 24, 30000);
});

test('a page of another site cannot call a command', async () => {
  const other = await otherSite();
  const page = await browser.newPage();
  await page.goto(other.url);
  const outcome = await page.evaluate(
    async ({ port, body, token }) => {
      try {
        const r = await fetch(`http://127.0.0.1:${port}/bridge/invoke`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Voltaryne-Token': token },
          body,
        });
        return `answered ${r.status}`;
      } catch {
        return 'blocked';
      }
    },
    { port: address.port, body: invokeBody, token: address.token },
  );
  assert.equal(outcome, 'blocked');
  await page.close();
  other.close();
});

test("the page's confirm and the file dialogs are answered by the native dialogs", async () => {
  const page = await browser.newPage();
  const pageDialogs = [];
  page.on('dialog', (d) => {
    pageDialogs.push(d.message());
    d.dismiss();
  });
  await page.goto(address.url);
  await page.waitForSelector('[data-testid="main-layout"]');
  appendFileSync(dialogAnswers, 'true\n"/home/u/grid.db"\n');

  assert.equal(await page.evaluate(() => window.confirm('Delete bus North?')), true);
  const saved = await page.evaluate(
    async ({ token }) => {
      const r = await fetch('/bridge/invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Voltaryne-Token': token },
        body: JSON.stringify({ cmd: 'plugin:dialog|save', args: { options: { title: 'Save Database File' } } }),
      });
      return r.json();
    },
    { token: address.token },
  );
  assert.deepEqual(saved, { ok: true, value: '/home/u/grid.db' });
  // alert answers at once and takes no answer from the queue; the queue is
  // now empty, so a question is cancelled.
  const asked = () => readFileSync(`${dialogAnswers}.asked`, 'utf8').trimEnd().split('\n').map((l) => JSON.parse(l));
  await page.evaluate(() => window.alert('Saved'));
  await waitFor('the alert', () => asked().length === 3);
  assert.equal(await page.evaluate(() => window.confirm('Again?')), false);

  assert.deepEqual(
    asked().map((a) => [a.dialog, a.message ?? a.title]),
    [
      ['message', 'Delete bus North?'],
      ['save', 'Save Database File'],
      ['message', 'Saved'],
      ['message', 'Again?'],
    ],
  );
  assert.deepEqual(pageDialogs, [], "the browser's own dialogs stay closed");
  await page.close();
});

const statusText = (page) => page.textContent('[data-testid="status-network"]');
const scenarioChip = (page) => page.$eval('[data-testid="status-scenario"]', (e) => [e.textContent, e.dataset.master]);

test('the layout opens on a database made through the commands; switching scenario updates the status bar', async () => {
  const env = { ...process.env, ...home.env };
  const model = createModel(env, home.path);
  mkdirSync(SCREENSHOTS, { recursive: true });

  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const failures = [];
  const scripts = [];
  page.on('pageerror', (error) => failures.push(String(error)));
  page.on('request', (r) => r.resourceType() === 'script' && scripts.push(new URL(r.url()).pathname));
  await page.goto(address.url);
  await page.waitForSelector('[data-testid="main-layout"]');
  assert.ok(!page.url().includes('token'), 'the token is taken out of the address bar');

  // The first paint is the layout's (the page holds nothing else). How soon
  // it comes is for the benchmark to measure: on a loaded machine it varies.
  const paint = await page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null);
  assert.ok(paint !== null, 'the page painted');
  console.log(`# first paint of the layout: ${Math.round(paint)} ms`);

  // The title is the product's name alone, whatever version runs.
  assert.equal(await page.title(), 'Voltaryne');
  assert.equal(await statusText(page), 'No network open');
  // The backend started beside the application answers the page's own calls for the job list.
  await page.waitForFunction(() => document.querySelector('[data-testid="job-indicator"]')?.textContent === 'Ready');
  assert.ok(await page.waitForSelector('[data-testid="map-canvas"]'), 'the map tab holds the map');

  // Open Database… (Ctrl+O): the page's own path dialog asks for the file.
  await openDatabaseInPage(page, model.dbPath);
  await page.waitForFunction(() => document.querySelector('[data-testid="status-network"]')?.textContent?.includes('Northern Grid'));
  assert.equal(await statusText(page), 'northern-grid / Northern Grid');
  assert.deepEqual(await scenarioChip(page), ['Main', 'true']);
  await page.screenshot({ path: `${SCREENSHOTS}/browser-light.png` });

  // Switching the scenario, by the status bar's list and by the keyboard.
  await page.click('[data-testid="status-scenario"]');
  await page.click('[role="option"]:has-text("High demand")');
  assert.deepEqual(await scenarioChip(page), ['High demand', 'false']);
  await page.keyboard.press('Alt+PageDown');
  assert.deepEqual(await scenarioChip(page), ['Main', 'true']);
  await page.keyboard.press('Alt+PageUp');
  assert.deepEqual(await scenarioChip(page), ['High demand', 'false']);

  // The results view loads its code with its tab only.
  assert.ok(!scripts.some((s) => s.includes('/results-')), scripts.join(' '));
  await page.keyboard.press('Alt+3');
  await page.waitForSelector('[data-testid="results-viewer"]');
  assert.ok(scripts.some((s) => s.includes('/results-')), scripts.join(' '));
  await page.keyboard.press('Alt+1');

  // Dark, with every area shown.
  await page.keyboard.press('Control+J');
  await page.keyboard.press('Control+Alt+B');
  await page.keyboard.press('Control+Shift+L');
  await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
  await page.waitForSelector('[data-testid="job-list-empty"]');
  await page.waitForSelector('[data-testid="asset-empty"]');
  await page.screenshot({ path: `${SCREENSHOTS}/browser-dark.png` });

  // Native events reach the page over its event stream, in order, once the
  // logs panel listens.
  await page.click('button:has-text("Logs")');
  await page.waitForSelector('[data-testid="logs-viewer"][data-listening="true"]');
  const lines = ['🔄 [create_network_database] Initializing network 1 with default carriers', '✅ [add_default_carriers] Successfully added 12 default carriers to network 1', '❌ [BACKEND] Failed to update network unmet_load_active', '⚠️ [BACKEND] No UNMET_LOAD components found in network 1'];
  for (const line of lines) {
    await page.evaluate(
      async ({ token, line }) => {
        await fetch('/bridge/invoke', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Voltaryne-Token': token },
          body: JSON.stringify({ cmd: 'plugin:event|emit', args: { event: 'main-log', payload: line } }),
        });
      },
      { token: address.token, line },
    );
  }
  // Other lines (the backend's own) may arrive between them: only the sent ones are compared.
  const sentShown = (sent) =>
    [...document.querySelectorAll('[data-testid="log-lines"] > *')]
      .map((e) => e.textContent.replace(/^\[[^\]]*\] /, ''))
      .filter((l) => sent.includes(l));
  await page.waitForFunction((sent) => {
    const shown = [...document.querySelectorAll('[data-testid="log-lines"] > *')].map((e) => e.textContent.replace(/^\[[^\]]*\] /, ''));
    return shown.filter((l) => sent.includes(l)).length === sent.length;
  }, lines);
  assert.deepEqual(await page.evaluate(sentShown, lines), lines);
  await page.screenshot({ path: `${SCREENSHOTS}/browser-logs.png` });

  // A reload keeps working: the token stays with the tab.
  await page.reload();
  await page.waitForSelector('[data-testid="main-layout"]');
  assert.deepEqual(failures, []);
  await page.close();
});

// A solve queued through the backend started beside the application: the
// job list shows it and its end, the status bar's indicator names the last
// job, and the completion's events reach the views (the map's data of the
// network is read again). Such a small solve ends within one 2-second poll,
// so the list may first see it finished; the queue still sends its events.
test('a solve queued through the backend appears in the job list, runs, completes and sends its events', async () => {
  const env = { ...process.env, ...home.env };
  const model = createSolvableModel(env, home.path, { name: 'queued-solve', days: 7 });
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const failures = [];
  const logged = [];
  const invoked = [];
  page.on('pageerror', (error) => failures.push(String(error)));
  page.on('console', (message) => logged.push(message.text()));
  page.on('request', (r) => r.url().endsWith('/bridge/invoke') && invoked.push(JSON.parse(r.postData() ?? '{}').cmd));
  await page.goto(address.url);
  await page.waitForFunction(() => document.querySelector('[data-testid="job-indicator"]')?.textContent === 'Ready');
  await openDatabaseInPage(page, model.dbPath);
  await page.waitForFunction(() => document.querySelector('[data-testid="status-network"]')?.textContent?.includes('Solvable Grid'));
  await page.click('[data-testid="job-indicator"]');
  await page.waitForSelector('[data-testid="job-list-empty"]');

  const queued = await page.evaluate(
    async ({ token, model }) => {
      const r = await fetch('/bridge/invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Voltaryne-Token': token },
        body: JSON.stringify({
          cmd: 'queue_solve_network',
          args: { dbPath: model.dbPath, networkId: model.network.id, networkName: 'Solvable Grid', scenarioId: null, solverName: null },
        }),
      });
      return r.json();
    },
    { token: address.token, model },
  );
  assert.equal(queued.ok, true, JSON.stringify(queued));
  const jobId = queued.value.job_id;
  const readsBefore = invoked.length;
  const row = `[data-testid="job-list"] tr[data-job-id="${jobId}"]`;
  await page.waitForSelector(row, { timeout: 15000 });
  await page.waitForSelector(`${row}[data-status="completed"]`, { timeout: 30000 });
  assert.equal(await page.textContent(`${row} td:nth-child(2)`), 'Solve Network: Solvable Grid');
  assert.equal(await page.textContent(`${row} td:nth-child(3)`), 'Solve');
  assert.match(await page.textContent(`${row} td:nth-child(5)`), /^\d/, 'the time it ran');
  assert.match(await page.textContent('[data-testid="job-counts"]'), /^1 job • 1 completed$/);
  await page.waitForFunction(() => /Completed/.test(document.querySelector('[data-testid="job-indicator"]')?.textContent ?? ''));
  await page.screenshot({ path: `${SCREENSHOTS}/browser-job-completed.png` });

  // The completion's events: "job-completed", then "network-modified" and
  // "refresh-all", which have the views read the network again.
  await waitFor('the completion events', () => logged.some((l) => l.startsWith('🎉 Job completed, emitting events: Solve Network: Solvable Grid solve')));
  await waitFor('the network read again', () => invoked.slice(readsBefore).some((cmd) => cmd !== 'queue_solve_network' && !cmd.startsWith('plugin:')));
  // The backend ran it: the job holds its start, its end and the solver's report.
  const job = await page.evaluate(
    async ({ token, jobId }) => {
      const r = await fetch('/bridge/invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Voltaryne-Token': token },
        body: JSON.stringify({ cmd: 'queue_get_job', args: { jobId } }),
      });
      return (await r.json()).value;
    },
    { token: address.token, jobId },
  );
  assert.equal(job.status, 'completed');
  assert.ok(job.started_at > 0 && job.completed_at >= job.started_at, JSON.stringify(job));
  assert.match(job.message, /^Solved with clp .*objective 201600/);
  assert.deepEqual(failures, []);
  await page.close();
});

// A port free a moment ago, for a server that is stopped and started again on it.
async function freePort() {
  const probe = http.createServer();
  await new Promise((r) => probe.listen(0, '127.0.0.1', r));
  const { port } = probe.address();
  await new Promise((r) => probe.close(r));
  return port;
}

async function serveOn(port, env) {
  const started = start(['serve', '--port', String(port)], env);
  const url = await waitFor('the address', () => {
    const end = started.output.stdout.indexOf('\n');
    return end >= 0 ? started.output.stdout.slice(0, end) : null;
  });
  return { started, url };
}

test('a tab says when its server is gone and when the address is stale, and takes the new address pasted into it', async () => {
  const env = { ...process.env, ...home.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const port = await freePort();
  const first = await serveOn(port, env);
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const failures = [];
  page.on('pageerror', (error) => failures.push(String(error)));
  await page.goto(first.url);
  await page.waitForSelector('[data-testid="main-layout"]');
  await page.evaluate(() => (window.sameDocument = true));
  // Everything the first view loads (the map's code and its base) is in
  // before the server goes: what this test is about is the calls after.
  await page.waitForFunction(() => {
    try {
      return window.__voltaryneMap?.map?.getStyle()?.name?.startsWith('voltaryne-offline') === true;
    } catch {
      return false;
    }
  });
  const banner = () => page.$eval('[data-testid="connection-banner"]', (e) => e.dataset.state).catch(() => null);

  // The terminal of `voltaryne serve` was closed: an orderly stop all the same.
  first.started.child.kill('SIGHUP');
  const { code, signal } = await first.started.exited;
  assert.deepEqual({ code, signal }, { code: 0, signal: null }, first.started.output.stderr);
  assert.match(first.started.output.stdout, /^Backend service stopped successfully$/m);
  assert.match(first.started.output.stdout, /^Marimo service stopped successfully$/m);
  await page.waitForFunction(() => document.querySelector('[data-testid="connection-banner"]')?.dataset.state === 'lost');
  await page.screenshot({ path: `${SCREENSHOTS}/browser-server-gone.png` });

  // Started again on the same port: a new token, which the tab does not have.
  const second = await serveOn(port, env);
  await page.waitForFunction(() => document.querySelector('[data-testid="connection-banner"]')?.dataset.state === 'refused');
  await page.screenshot({ path: `${SCREENSHOTS}/browser-address-stale.png` });

  // Pasting the new address changes only the fragment: the same page takes the new token.
  await page.goto(second.url);
  await page.waitForFunction(() => document.querySelector('[data-testid="connection-banner"]')?.dataset.state === 'back');
  await page.screenshot({ path: `${SCREENSHOTS}/browser-connected-again.png` });
  assert.equal(await page.evaluate(() => window.sameDocument), true, 'the page was not reloaded');
  assert.ok(!page.url().includes('token'), 'the new token is taken out of the address bar');
  await page.waitForFunction(() => !document.querySelector('[data-testid="connection-banner"]'));
  assert.equal(await banner(), null);
  // The tab calls with the new token now.
  const folder = path.join(home.path, 'reconnected');
  mkdirSync(folder, { recursive: true });
  const model = createModel(env, folder);
  await openDatabaseInPage(page, model.dbPath);
  await page.waitForFunction(() => document.querySelector('[data-testid="status-network"]')?.textContent?.includes('Northern Grid'));
  assert.deepEqual(failures, []);
  await page.close();
  await stop(second.started);
});

test('a termination signal closes it cleanly, with the log in its line form', async () => {
  const { code } = await stop(server);
  assert.equal(code, 0, server.output.stderr);
  const stdout = server.output.stdout;
  assert.match(stdout, /^Backend service stopped successfully$/m);
  assert.match(stdout, /^Marimo service stopped successfully$/m);
  // The analysis backend beside the application was started at start-up and stopped on close.
  assert.match(stdout, /^Backend service started successfully$/m);
  const lines = home.readLog().trimEnd().split('\n');
  assert.ok(lines.length >= 3, lines.join('\n'));
  for (const line of lines) assert.match(line, LOG_LINE);
  assert.ok(lines.some((l) => l.endsWith('[app_lib][INFO] Voltaryne 0.2.2 starting')));
  assert.ok(lines.some((l) => l.endsWith('[app_lib][INFO] Voltaryne stopped')));
  assert.ok(!home.readLog().includes(address.token), 'the token never reaches the log');
});
