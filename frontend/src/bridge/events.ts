// The page's table of native-event listeners. Every native event reaches the
// page once; the registry hands it to the listeners of its name.
import type { EventCallback, UnlistenFn } from './types';

export class EventRegistry {
  private readonly handlers = new Map<string, Set<EventCallback>>();

  add<T>(name: string, handler: EventCallback<T>): UnlistenFn {
    let set = this.handlers.get(name);
    if (!set) {
      set = new Set();
      this.handlers.set(name, set);
    }
    // Each subscription gets its own wrapper, so that subscribing the same
    // function twice needs two unsubscribes, as with any listen/unlisten pair.
    const entry: EventCallback = (event) => handler(event as Parameters<EventCallback<T>>[0]);
    set.add(entry);
    return () => {
      const current = this.handlers.get(name);
      if (!current) return;
      current.delete(entry);
      if (current.size === 0) this.handlers.delete(name);
    };
  }

  deliver(name: string, payload: unknown): void {
    const set = this.handlers.get(name);
    if (!set) return;
    for (const handler of [...set]) {
      try {
        handler({ event: name, payload });
      } catch (error) {
        console.error(`❌ [bridge] listener of "${name}" failed:`, error);
      }
    }
  }

  listenerCount(name: string): number {
    return this.handlers.get(name)?.size ?? 0;
  }
}
