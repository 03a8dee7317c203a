// The window's own page, driven through WebKit's WebDriver server
// (Debian's webkit2gtk-driver, `WebKitWebDriver`). The application is
// started with `window --automation PORT`; the driver connects to that port
// (--target) and its session is handed the window's web view, so a test
// finds elements, reads texts and states, and clicks and types in the very
// page the window shows, laid out with the window's fonts.
//
// A small client of the W3C protocol: a session, scripts run in the page,
// and input actions (the pointer and the keyboard go through WebKit's own
// event path, and each action returns once the page has taken it).
import { spawn } from 'node:child_process';
import net from 'node:net';

export const WEBDRIVER = '/usr/bin/WebKitWebDriver';

// The key of an element reference in the protocol's JSON.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// A loopback port nobody listens on now (the kernel's choice).
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Keys by the names Playwright and the DOM give them, as the protocol codes them.
const KEYS = {
  Enter: '\uE007',
  Tab: '\uE004',
  Escape: '\uE00C',
  Backspace: '\uE003',
  Delete: '\uE017',
  Space: ' ',
  ArrowLeft: '\uE012',
  ArrowUp: '\uE013',
  ArrowRight: '\uE014',
  ArrowDown: '\uE015',
  PageUp: '\uE00E',
  PageDown: '\uE00F',
  Home: '\uE011',
  End: '\uE010',
  Shift: '\uE008',
  Control: '\uE009',
  Alt: '\uE00A',
  Meta: '\uE03D',
  F2: '\uE032',
};

// "Control+Shift+L" as the key actions that press it: the modifiers down in
// order, the key, then all up in reverse.
export function keyActions(chord) {
  const parts = chord === '+' ? ['+'] : chord.split('+').map((p) => (p === '' ? '+' : p));
  const codes = parts.map((p) => {
    if (p in KEYS) return KEYS[p];
    // With a modifier, a letter names its key (Control+O is Control and o).
    if ([...p].length === 1) return parts.length > 1 ? p.toLowerCase() : p;
    throw new Error(`no key named ${p}`);
  });
  return [...codes.map((value) => ({ type: 'keyDown', value })), ...codes.reverse().map((value) => ({ type: 'keyUp', value }))];
}

// The driver: WebKitWebDriver connected to the application's automation
// port. `stop()` ends it.
export async function startDriver(automationPort, env = process.env) {
  const port = await freePort();
  const child = spawn(WEBDRIVER, [`--port=${port}`, `--target=127.0.0.1:${automationPort}`], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.setEncoding('utf8').on('data', (d) => (output += d));
  child.stderr.setEncoding('utf8').on('data', (d) => (output += d));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  return {
    url: `http://127.0.0.1:${port}`,
    child,
    output: () => output,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await exited;
      }
    },
  };
}

// One request to the driver; answers the protocol's `value`, or throws its error.
async function request(url, method, body) {
  const response = await fetch(url, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  let answer;
  try {
    answer = JSON.parse(text);
  } catch {
    throw new Error(`WebDriver ${method} ${url}: ${response.status} ${text}`);
  }
  if (!response.ok || answer.value?.error) {
    const { error, message } = answer.value ?? {};
    const failure = new Error(`WebDriver ${method} ${new URL(url).pathname}: ${error ?? response.status}: ${message ?? text}`);
    failure.webdriverError = error;
    throw failure;
  }
  return answer.value;
}

// A session on the driver at `url`: the window's page. Opening it retries
// while the application's inspector server is not listening yet.
export async function openSession(url, { timeoutMs = 60000 } = {}) {
  const deadline = performance.now() + timeoutMs;
  let value;
  for (;;) {
    try {
      value = await request(`${url}/session`, 'POST', { capabilities: { alwaysMatch: {} } });
      break;
    } catch (error) {
      if (performance.now() > deadline) throw error;
      await new Promise((r) => setTimeout(r, 250));
    }
  }
  return new WindowPage(`${url}/session/${value.sessionId}`);
}

// An element reference as the protocol passes it.
const asElement = (id) => ({ [ELEMENT]: id });

// Script arguments: element handles are passed as references.
const wire = (value) => (value instanceof ElementHandle ? asElement(value.id) : value);

export class ElementHandle {
  constructor(page, id) {
    this.page = page;
    this.id = id;
  }
  toJSON() {
    return asElement(this.id);
  }
}

// Answers of scripts: element references become handles, the rest stays.
function unwire(page, value) {
  if (Array.isArray(value)) return value.map((v) => unwire(page, v));
  if (value && typeof value === 'object') {
    if (ELEMENT in value) return new ElementHandle(page, value[ELEMENT]);
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, unwire(page, v)]));
  }
  return value;
}

// Finds the elements a query names, in the page (run there, so it must
// stand alone). A query is an object: `css`, `testId`, `role` with an
// optional `name` (the accessible name: a case-blind part of it, the whole of
// it with `exact`, or a regular expression), `text` (a part of the text),
// `label` (a form field by its label), `within` (a query for the container)
// and `nth` (0 first, -1 last). Elements that are not shown are left out, as
// a person would not see them.
function findElements(query) {
  const ROLES = {
    button: 'button, input[type=button], input[type=submit], input[type=reset], [role=button]',
    link: 'a[href], [role=link]',
    textbox: 'input:not([type]), input[type=text], input[type=search], input[type=email], input[type=password], input[type=number], input[type=url], textarea, [role=textbox]',
    checkbox: 'input[type=checkbox], [role=checkbox]',
    combobox: 'select, [role=combobox]',
    heading: 'h1, h2, h3, h4, h5, h6, [role=heading]',
    dialog: 'dialog, [role=dialog]',
  };
  const pattern = (p) => (p && typeof p === 'object' && 'regex' in p ? new RegExp(p.regex, p.flags) : p);
  const matches = (text, wanted, exact) => {
    const p = pattern(wanted);
    const t = (text ?? '').replace(/\s+/g, ' ').trim();
    if (p instanceof RegExp) return p.test(t);
    return exact ? t === p : t.toLowerCase().includes(String(p).toLowerCase());
  };
  const shown = (el) => {
    if (!el.isConnected || el.getClientRects().length === 0) return false;
    const style = getComputedStyle(el);
    return style.visibility !== 'hidden' && style.display !== 'none';
  };
  const labelOf = (el) => {
    const by = el.getAttribute('aria-labelledby');
    if (by) return by.split(/\s+/).map((id) => document.getElementById(id)?.textContent ?? '').join(' ');
    if (el.hasAttribute('aria-label')) return el.getAttribute('aria-label');
    if (el.labels && el.labels.length > 0) return [...el.labels].map((l) => l.textContent).join(' ');
    return null;
  };
  const nameOf = (el) => labelOf(el) ?? (['INPUT', 'TEXTAREA', 'SELECT'].includes(el.tagName) ? el.getAttribute('title') ?? '' : el.textContent);
  const within = query.within ? findElements(query.within) : [document];
  let found = [];
  for (const root of within) {
    let candidates;
    if (query.css) candidates = root.querySelectorAll(query.css);
    else if (query.testId) candidates = root.querySelectorAll(`[data-testid="${CSS.escape(query.testId)}"]`);
    else if (query.role) candidates = root.querySelectorAll(ROLES[query.role] ?? `[role="${query.role}"]`);
    else if (query.label) candidates = root.querySelectorAll('input, textarea, select, [role=textbox], [role=combobox], [role=switch], [role=checkbox], [role=slider]');
    else candidates = root.querySelectorAll('*');
    found.push(...candidates);
  }
  found = found.filter(shown);
  if (query.role && query.name !== undefined) found = found.filter((el) => matches(nameOf(el), query.name, query.exact));
  if (query.label !== undefined) found = found.filter((el) => matches(labelOf(el) ?? '', query.label, query.exact));
  if (query.text !== undefined) {
    found = found.filter((el) => matches(el.textContent, query.text, query.exact));
    // The innermost elements holding the text, not each of their ancestors.
    if (!query.css && !query.testId && !query.role) found = found.filter((el) => !found.some((o) => o !== el && el.contains(o)));
  }
  if (query.nth !== undefined) {
    const one = found.at(query.nth);
    return one ? [one] : [];
  }
  return found;
}

// A query as JSON: regular expressions as their source and flags.
function wireQuery(query) {
  return JSON.parse(
    JSON.stringify(query, (key, value) => (value instanceof RegExp ? { regex: value.source, flags: value.flags } : value)),
  );
}

// A query as the message of a time-out.
export function describeQuery(query) {
  return JSON.stringify(query, (key, value) => (value instanceof RegExp ? String(value) : value));
}

// The page in the window, as the session sees it.
export class WindowPage {
  constructor(sessionUrl) {
    this.sessionUrl = sessionUrl;
  }

  call(method, path, body) {
    return request(`${this.sessionUrl}${path}`, method, body);
  }

  // Runs `fn` in the page with `args` (JSON values or element handles) and
  // answers its result; a promise it answers is waited for.
  async evaluate(fn, ...args) {
    const script = `return (${fn.toString()}).apply(null, arguments);`;
    const value = await this.call('POST', '/execute/sync', { script, args: args.map(wire) });
    return unwire(this, value);
  }

  // The shown elements a query names (see findElements).
  async all(query) {
    const script = `return (${findElements.toString()})(arguments[0]);`;
    return unwire(this, await this.call('POST', '/execute/sync', { script, args: [wireQuery(query)] }));
  }

  // The first element a query names, once there is one (and, with
  // `enabled`, once it is not disabled).
  async element(query, { enabled = false, timeoutMs = 30000 } = {}) {
    const script = `const [el] = (${findElements.toString()})(arguments[0]);
      return el && (!arguments[1] || (!el.disabled && el.getAttribute('aria-disabled') !== 'true')) ? el : null;`;
    const deadline = performance.now() + timeoutMs;
    for (;;) {
      const found = unwire(this, await this.call('POST', '/execute/sync', { script, args: [wireQuery(query), enabled] }).catch(() => null));
      if (found) return found;
      if (performance.now() > deadline)
        throw new Error(`timed out waiting for ${enabled ? 'an enabled ' : ''}${describeQuery(query)} in the window`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  // Waits until no element the query names is shown.
  async gone(query, timeoutMs = 30000) {
    const script = `return (${findElements.toString()})(arguments[0]).length === 0;`;
    const deadline = performance.now() + timeoutMs;
    while (!(await this.call('POST', '/execute/sync', { script, args: [wireQuery(query)] }).catch(() => false))) {
      if (performance.now() > deadline) throw new Error(`timed out waiting for ${describeQuery(query)} to go from the window`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  // Clicks the element a query names, once it is there and enabled; answers
  // it. An element the page replaced between finding and clicking (React
  // drawing it anew) is found again.
  async clickOn(query, options = {}) {
    const deadline = performance.now() + (options.timeoutMs ?? 30000);
    for (;;) {
      const el = await this.element(query, { enabled: true, timeoutMs: Math.max(0, deadline - performance.now()) });
      try {
        // The middle of the element as laid out now, once it is in sight.
        const at = await this.evaluate((e) => {
          e.scrollIntoView({ block: 'nearest', inline: 'nearest' });
          const r = e.getBoundingClientRect();
          const [x, y] = [r.left + r.width / 2, r.top + r.height / 2];
          return r.width > 0 && r.height > 0 && x >= 0 && y >= 0 && x < innerWidth && y < innerHeight ? { x, y } : null;
        }, el);
        if (at) {
          await this.click(at, options);
          return el;
        }
      } catch (error) {
        if (error.webdriverError !== 'stale element reference' || performance.now() > deadline) throw error;
      }
      if (performance.now() > deadline) throw new Error(`${describeQuery(query)} is not in sight in the window`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  // Types `text` into a form field as a person does: a click in it, all of
  // its text selected and typed over; answers once the field holds the text.
  // A dialog that puts the focus on its first field as it opens can take it
  // from the field clicked: the keys are typed only while the field has the
  // focus, and typed again where it lost it on the way.
  async fill(query, text, timeoutMs = 30000) {
    const deadline = performance.now() + timeoutMs;
    const script = `const [el] = (${findElements.toString()})(arguments[0]);
      return el ? { value: el.value, focused: el === document.activeElement } : null;`;
    const state = () => this.call('POST', '/execute/sync', { script, args: [wireQuery(query)] }).catch(() => null);
    let now;
    for (;;) {
      await this.clickOn(query, { timeoutMs: Math.max(1000, deadline - performance.now()) });
      now = await state();
      if (now?.focused) {
        await this.press('Control+a');
        if (text === '') await this.press('Delete');
        else await this.type(text);
        const typed = performance.now() + 5000;
        while ((now = await state())?.focused && now.value !== text && performance.now() < typed) await new Promise((r) => setTimeout(r, 100));
        if (now?.value === text) return;
      }
      if (performance.now() > deadline)
        throw new Error(`timed out waiting for ${describeQuery(query)} to hold ${JSON.stringify(text)} in the window (it holds ${JSON.stringify(now?.value)})`);
      await new Promise((r) => setTimeout(r, 200));
    }
  }

  // Chooses the option of a <select> whose text starts with `text`, as the
  // protocol's click on an option does (WebKit then changes the choice
  // without opening the list's popup menu); answers once it is chosen.
  async selectOption(query, text) {
    const select = await this.element(query, { enabled: true });
    const option = await this.evaluate((el, t) => [...el.options].find((o) => o.textContent.startsWith(t)) ?? null, select, text);
    if (!option) throw new Error(`no option ${JSON.stringify(text)} in ${describeQuery(query)}`);
    await this.call('POST', `/element/${option.id}/click`, {});
    await this.waitFor(`${JSON.stringify(text)} chosen in ${describeQuery(query)}`, (el, o) => el.value === o.value, [select, option]);
  }

  // The element's text as shown (innerText, blanks collapsed).
  async textOf(target) {
    const el = target instanceof ElementHandle ? target : await this.element(target);
    return this.evaluate((e) => e.innerText.replace(/\s+/g, ' ').trim(), el);
  }

  // The element's box in page pixels: {left, top, right, bottom}.
  async boxOf(target) {
    const el = target instanceof ElementHandle ? target : await this.element(target);
    return this.evaluate((e) => {
      const r = e.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    }, el);
  }

  // Waits until `fn` run in the page answers something truthy, and answers it.
  async waitFor(what, fn, args = [], timeoutMs = 30000) {
    const deadline = performance.now() + timeoutMs;
    let lastError;
    for (;;) {
      try {
        const value = await this.evaluate(fn, ...args);
        if (value) return value;
      } catch (error) {
        lastError = error; // the page reloading, or a script error worth reporting on a time-out
      }
      if (performance.now() > deadline)
        throw new Error(`timed out waiting for ${what} in the window${lastError ? ` (${lastError.message})` : ''}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  async actions(actions) {
    await this.call('POST', '/actions', { actions });
    await this.call('DELETE', '/actions');
  }

  // A click (button 0 left, 2 right) at the middle of the element as the
  // window lays it out, or at page coordinates {x, y}.
  async click(target, { button = 0, count = 1 } = {}) {
    const origin = target instanceof ElementHandle ? asElement(target.id) : 'viewport';
    const [x, y] = target instanceof ElementHandle ? [0, 0] : [Math.round(target.x), Math.round(target.y)];
    const presses = Array.from({ length: count }, () => [
      { type: 'pointerDown', button },
      { type: 'pointerUp', button },
    ]).flat();
    await this.actions([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', duration: 0, origin, x, y }, ...presses],
      },
    ]);
  }

  // A drag with the left button from one page point to another, in steps.
  async drag(from, to, steps = 10) {
    const moves = Array.from({ length: steps }, (_, i) => ({
      type: 'pointerMove',
      duration: 20,
      origin: 'viewport',
      x: Math.round(from.x + ((to.x - from.x) * (i + 1)) / steps),
      y: Math.round(from.y + ((to.y - from.y) * (i + 1)) / steps),
    }));
    await this.actions([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(from.x), y: Math.round(from.y) },
          { type: 'pointerDown', button: 0 },
          ...moves,
          { type: 'pointerUp', button: 0 },
        ],
      },
    ]);
  }

  // Moves the pointer to page coordinates (hover).
  async hover(target) {
    const origin = target instanceof ElementHandle ? asElement(target.id) : 'viewport';
    const [x, y] = target instanceof ElementHandle ? [0, 0] : [Math.round(target.x), Math.round(target.y)];
    await this.actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', duration: 0, origin, x, y }] }]);
  }

  // Types text into whatever has the focus, a key at a time. WebKit's
  // driver types a capital letter as its small one unless Shift is held, as
  // on a keyboard.
  async type(text) {
    const key = (value) => [
      { type: 'keyDown', value },
      { type: 'keyUp', value },
    ];
    const actions = [...text].flatMap((c) => {
      if (c === '\n') return key(KEYS.Enter);
      if (c >= 'A' && c <= 'Z') return [{ type: 'keyDown', value: KEYS.Shift }, ...key(c), { type: 'keyUp', value: KEYS.Shift }];
      return key(c);
    });
    await this.actions([{ type: 'key', id: 'keyboard', actions }]);
  }

  // Presses a key or a chord ("Enter", "Control+A", "Alt+PageDown").
  async press(chord) {
    await this.actions([{ type: 'key', id: 'keyboard', actions: keyActions(chord) }]);
  }

  // The page's picture as PNG bytes, as WebKit renders it.
  async screenshot() {
    return Buffer.from(await this.call('GET', '/screenshot'), 'base64');
  }

  // Ends the session; the window stays.
  async close() {
    await request(this.sessionUrl, 'DELETE').catch(() => {});
  }
}
