// The shapes shared by the bridge's transports and its callers.

/** An event the native side sent to the page. */
export interface NativeEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventCallback<T = unknown> = (event: NativeEvent<T>) => void;

export type UnlistenFn = () => void;

export type InvokeArgs = Record<string, unknown>;

/**
 * How the page reaches the native side: the desktop window's script message
 * channel, or HTTP when the page runs in a browser. Nothing outside the
 * bridge module sees a transport.
 */
export interface Transport {
  readonly kind: 'webkit' | 'http';
  /** Calls a native command; rejects with the command's error text. */
  invoke(cmd: string, args: InvokeArgs): Promise<unknown>;
  /** Starts delivering native events; called once, on first use. */
  connect(deliver: (name: string, payload: unknown) => void): void;
  /** Opens an address in the user's browser. */
  openUrl(url: string): Promise<void>;
}
