// The desktop window's transport. The page hands each call to the native
// side as a DOM event whose detail is the JSON text {id, cmd, args}; a script
// of the window (in a script world of its own, which alone may post to the
// native message handler) forwards it. Answers and events come back as calls
// of the functions the page places under IPC_GLOBAL.
import { errorText, parseEventEnvelope } from './envelope';
import type { InvokeArgs, Transport } from './types';

export const IPC_GLOBAL = '__VOLTARYNE_IPC__';
export const INVOKE_EVENT = 'voltaryne:invoke';

interface Pending {
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

export interface IpcReceiver {
  answer(id: number, ok: boolean, json: string): void;
  event(json: string): void;
}

export function createWebKitTransport(win: Window): Transport {
  const pending = new Map<number, Pending>();
  let nextId = 1;
  let deliver: ((name: string, payload: unknown) => void) | null = null;

  const receiver: IpcReceiver = {
    answer(id, ok, json) {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      let value: unknown;
      try {
        value = JSON.parse(json);
      } catch {
        call.reject('The native side sent an answer that is not JSON');
        return;
      }
      if (ok) call.resolve(value);
      else call.reject(errorText(value));
    },
    event(json) {
      const envelope = parseEventEnvelope(json);
      if (envelope && deliver) deliver(envelope.event, envelope.payload);
    },
  };
  Object.defineProperty(win, IPC_GLOBAL, { value: receiver, configurable: true });

  const post = (cmd: string, args: InvokeArgs): Promise<unknown> =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      let detail: string;
      try {
        detail = JSON.stringify({ id, cmd, args });
      } catch (error) {
        pending.delete(id);
        reject(`Arguments of ${cmd} cannot be sent: ${String(error)}`);
        return;
      }
      win.document.dispatchEvent(new CustomEvent(INVOKE_EVENT, { detail }));
    });

  return {
    kind: 'webkit',
    invoke: post,
    connect(callback) {
      deliver = callback;
    },
    async openUrl(url) {
      await post('plugin:shell|open', { path: url });
    },
  };
}
