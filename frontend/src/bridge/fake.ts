// A fake native side for tests, behind the same Transport seam as the real
// ones: commands answer from handlers that the test registers (typed by the
// catalogue), native events are fired by the test, and every call is kept.
//
//   const fake = installFakeBridge();
//   fake.handle('list_networks', () => [network]);
//   fake.fire('main-log', 'Setting p_nom = 100 ...');
//   expect(fake.calls('create_component')).toHaveLength(1);
//
// A command without a handler rejects with "Command {name} not found", as
// the native side answers a name it does not know.
import { createBridge, type Bridge } from './bridge';
import type { CommandArgs, CommandName, CommandResult } from './commands';
import { installBridge } from './instance';
import type { InvokeArgs, Transport } from './types';

type Handler<C extends CommandName> = (args: CommandArgs<C>) => CommandResult<C> | Promise<CommandResult<C>>;

export interface FakeCall {
  cmd: string;
  args: InvokeArgs;
}

export interface FakeBridge {
  bridge: Bridge;
  transport: Transport;
  /** Answers a command; a handler that throws makes the call reject with what it threw. */
  handle<C extends CommandName>(name: C, handler: Handler<C>): void;
  /** Answers a plugin command ("plugin:window|set_theme"). */
  handlePlugin(name: string, handler: (args: InvokeArgs) => unknown): void;
  /** Sends a native event to the page. */
  fire(event: string, payload: unknown): void;
  /** Every call so far, or those of one command. */
  calls(cmd?: string): FakeCall[];
  opened: string[];
}

const PLUGIN_DEFAULTS: Record<string, (args: InvokeArgs) => unknown> = {
  'plugin:app|name': () => 'Voltaryne',
  'plugin:app|version': () => '0.2.2',
  'plugin:app|identifier': () => 'com.voltaryne.desktop',
  'plugin:window|set_theme': () => null,
  'plugin:event|emit': () => null,
  // No update channel unless a test offers one.
  'plugin:updater|check': () => null,
};

/** kind: the transport it stands for; "webkit" makes it the desktop window's (native dialogs exist). */
export function createFakeBridge(options: { kind?: Transport['kind'] } = {}): FakeBridge {
  const handlers = new Map<string, (args: InvokeArgs) => unknown>(Object.entries(PLUGIN_DEFAULTS));
  const log: FakeCall[] = [];
  const opened: string[] = [];
  let deliver: ((name: string, payload: unknown) => void) | null = null;
  const pending: Array<[string, unknown]> = [];

  const transport: Transport = {
    kind: options.kind ?? 'http',
    async invoke(cmd, args) {
      log.push({ cmd, args });
      const handler = handlers.get(cmd);
      if (!handler) throw `Command ${cmd} not found`;
      // Like the native side, answer on a later turn of the event loop.
      await Promise.resolve();
      return handler(args) ?? null;
    },
    connect(fn) {
      deliver = fn;
      for (const [name, payload] of pending.splice(0)) fn(name, payload);
    },
    async openUrl(url) {
      opened.push(url);
    },
  };
  const bridge = createBridge(transport);
  return {
    bridge,
    transport,
    handle(name, handler) {
      handlers.set(name, handler as (args: InvokeArgs) => unknown);
    },
    handlePlugin(name, handler) {
      handlers.set(name, handler);
    },
    fire(event, payload) {
      if (deliver) deliver(event, payload);
      else pending.push([event, payload]);
    },
    calls(cmd) {
      return cmd === undefined ? [...log] : log.filter((c) => c.cmd === cmd);
    },
    opened,
  };
}

/** Makes a fake bridge the page's bridge for the rest of the test. */
export function installFakeBridge(options: { kind?: Transport['kind'] } = {}): FakeBridge {
  const fake = createFakeBridge(options);
  installBridge(fake.bridge);
  return fake;
}

export { installBridge };
