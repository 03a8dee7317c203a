// The desktop window under Xvfb: it opens, its page loads from the embedded
// assets and calls the native side, and a close ends the process cleanly.
// Started as a user starts it, it cannot be driven from outside: an
// inspector address in its environment opens no port.
import assert from 'node:assert/strict';
import net from 'node:net';
import { after, before, test } from 'node:test';
import { LOG_LINE, makeHome, start, startXvfb, stop, waitFor } from './support.mjs';
import { freePort } from './webdriver.mjs';

let xvfb;
let display;
let home;

before(async () => {
  xvfb = await startXvfb();
  display = xvfb.display;
  home = makeHome();
});

after(async () => {
  xvfb?.stop();
  await home?.remove();
});

// True when something accepts a connection on the loopback port.
const listening = (port) =>
  new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });

test('the window opens, its page calls the native side, and a close ends the process', async () => {
  const inspectorPort = await freePort();
  const env = {
    ...process.env,
    ...home.env,
    DISPLAY: display,
    // Xvfb has no GPU; WebKit's sandbox cannot run as root.
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    NO_AT_BRIDGE: '1',
    // WebKit would open its inspector server (and WebDriver's way in) here.
    WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
  };
  delete env.WAYLAND_DISPLAY;
  if (process.getuid() === 0) env.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = '1';
  const app = start([], env);
  try {
    await waitFor('the page\'s first call', () => home.readLog().includes("The page's first call"), 60000);
  } catch (error) {
    await stop(app);
    throw new Error(`${error.message}\nstdout:\n${app.output.stdout}\nstderr:\n${app.output.stderr}`, { cause: error });
  }
  // Browser mode would print its address, with its token, first.
  assert.ok(!/^http:\/\/127\.0\.0\.1:\d+\/#token=/m.test(app.output.stdout), 'the window, not browser mode');
  assert.equal(await listening(inspectorPort), false, 'no inspector server without --automation');

  const { code } = await stop(app);
  assert.equal(code, 0, app.output.stderr);
  assert.match(app.output.stdout, /^Backend service stopped successfully$/m);
  assert.match(app.output.stdout, /^Marimo service stopped successfully$/m);
  // The analysis backend beside the application is started once, at start-up (a close this
  // early may come while it is still starting, and then stops it).
  const started = app.output.stdout.match(/^Backend service started successfully$/gm)?.length ?? 0;
  const stoppedEarly =
    app.output.stderr.match(/^Failed to start backend service: Backend service was stopped while it was starting$/gm)?.length ?? 0;
  assert.equal(started + stoppedEarly, 1, `${app.output.stdout}\n${app.output.stderr}`);
  const lines = home.readLog().trimEnd().split('\n');
  for (const line of lines) assert.match(line, LOG_LINE);
  assert.ok(lines[0].endsWith('[app_lib][INFO] Voltaryne 0.2.2 starting'), lines[0]);
  // The layout's first call (which one comes first is the page's business).
  assert.ok(lines.some((l) => /\[app_lib::bridge\]\[DEBUG\] The page's first call \([\w:|]+\) has been answered$/.test(l)));
  assert.ok(lines.at(-1).endsWith('[app_lib][INFO] Voltaryne stopped'), lines.at(-1));
});
