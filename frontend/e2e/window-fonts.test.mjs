// The window and Chromium show the page in the same surroundings, as each
// end-to-end run sets them (support.mjs): the same language, time zone and
// formats of times and numbers, and the same fonts: the family each engine resolves for the page's text,
// its code and its terminal, from the stylesheet's lists and the run's
// pinned fonts (e2e/fonts.conf). Chromium names the font it used (the
// DevTools protocol); the window's page cannot, so there a text is measured
// in the stylesheet's list and in the family Chromium named: the same width,
// where a font of other shapes gives another.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { CHROMIUM_FLAGS, makeHome, openWindow, serve, startXvfb, stop } from './support.mjs';

let xvfb;
let windowHome;
let browserHome;

before(async () => {
  xvfb = await startXvfb();
  [windowHome, browserHome] = [makeHome(), makeHome()];
});

after(async () => {
  xvfb?.stop();
  await windowHome?.remove();
  await browserHome?.remove();
});

// The page's three lists: its text (the body's), its code (a <code>
// element's) and its terminal's (the panel's own list).
const TERMINAL_FONTS = 'SF Mono, Monaco, Inconsolata, "Roboto Mono", Consolas, "Courier New", monospace';
const SAMPLE = 'Hamburgefonstiv 0123456789 WMQ';

// Adds a sample for each font list to the page (run in the page).
function addSamples([terminalFonts, sample]) {
  const make = (id, tag, fontFamily) => {
    const el = document.createElement(tag);
    el.id = id;
    el.textContent = sample;
    el.style.cssText = `position:absolute;left:0;top:0;white-space:pre;font-size:20px;visibility:hidden${fontFamily ? `;font-family:${fontFamily}` : ''}`;
    document.body.append(el);
  };
  make('font-sample-text', 'span');
  make('font-sample-code', 'code');
  make('font-sample-terminal', 'span', terminalFonts);
}

// The width of the sample in each of the families (run in the page).
function widthsIn([families, sample]) {
  return families.map((family) => {
    const el = document.createElement('span');
    el.textContent = sample;
    el.style.cssText = `position:absolute;left:0;top:0;white-space:pre;font-size:20px;visibility:hidden;font-family:"${family}"`;
    document.body.append(el);
    const width = el.getBoundingClientRect().width;
    el.remove();
    return width;
  });
}

const sampleWidth = (id) => document.getElementById(id).getBoundingClientRect().width;

test('the window and Chromium resolve the same language, time zone and font families for the page’s text, its code and its terminal', async () => {
  const { server, url } = await serve({ ...process.env, ...browserHome.env, DISPLAY: '' });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
  const win = await openWindow(windowHome, xvfb.display, { ...process.env, ...windowHome.env });
  try {
    const tab = await browser.newPage();
    await tab.goto(url);
    await tab.getByTestId('main-layout').waitFor();
    // The page's language, and times and numbers as it writes them.
    const surroundings = () => [navigator.language, Intl.DateTimeFormat().resolvedOptions().timeZone, new Date(0).toLocaleString(), (1234567.891).toLocaleString()];
    assert.deepEqual(await win.page.evaluate(surroundings), ['en-US', 'UTC', '1/1/1970, 12:00:00 AM', '1,234,567.891']);
    assert.deepEqual(await tab.evaluate(surroundings), ['en-US', 'UTC', '1/1/1970, 12:00:00 AM', '1,234,567.891']);

    // The families Chromium used.
    await tab.evaluate(addSamples, [TERMINAL_FONTS, SAMPLE]);
    const cdp = await tab.context().newCDPSession(tab);
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument');
    const used = {};
    for (const kind of ['text', 'code', 'terminal']) {
      const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: `#font-sample-${kind}` });
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
      assert.equal(fonts.length, 1, `one font draws the ${kind} sample in Chromium: ${JSON.stringify(fonts)}`);
      used[kind] = fonts[0].familyName;
    }
    // The pinned families, which scripts/setup.sh installs.
    assert.deepEqual(used, { text: 'Roboto', code: 'Liberation Mono', terminal: 'Liberation Mono' });

    // The window draws each sample as wide as the same family does, and a
    // font of other shapes (DejaVu Sans, which the system has anyway) would not.
    await win.page.evaluate(addSamples, [TERMINAL_FONTS, SAMPLE]);
    for (const kind of ['text', 'code', 'terminal']) {
      const width = await win.page.evaluate(sampleWidth, `font-sample-${kind}`);
      const [named, other] = await win.page.evaluate(widthsIn, [[used[kind], 'DejaVu Sans'], SAMPLE]);
      assert.ok(Math.abs(width - named) < 0.5, `the window's ${kind} is drawn in ${used[kind]}: ${width} px against ${named} px`);
      assert.ok(Math.abs(other - named) > 5, `the sample tells ${used[kind]} from DejaVu Sans: ${named} px against ${other} px`);
    }
  } finally {
    await browser.close();
    await stop(server);
    const { code } = await stop(win.app);
    assert.equal(code, 0, win.app.output.stderr);
  }
});
