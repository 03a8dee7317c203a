// The map library's workers, started as the page starts.
//
// Each worker reads the library's worker code (half a megabyte) before it can
// lay out a tile: in software rendering on a busy machine the better part of
// a second. Started only with the map's own code, after the page's first
// paint, they held up the base map's first full frame by that much; started
// from the page's entry, beside its first rendering, they are ready by the
// time the map asks for its first tile. The map library makes its workers
// itself (`prewarm`): `adoptMapWorkers` hands it these.
//
// The workers run as classic workers from a blob of their code: the window
// serves the page on its own URI scheme, from which a module worker cannot be
// loaded by address.
import workerCode from 'virtual:voltaryne-map-worker';
import { workerWorldTileScript } from './worldTile';

/** How many workers the map uses: the library's one would tile the network's six sources one after another. */
export const MAP_WORKER_COUNT = typeof navigator === 'undefined' ? 1 : Math.min(4, Math.max(1, (navigator.hardwareConcurrency || 2) - 1));

let url: string | null = null;
let started: Worker[] = [];

/** The address the workers' code is read from (the fragment tells the library they are classic workers). */
export function mapWorkerUrl(): string {
  if (url) return url;
  url = `${URL.createObjectURL(new Blob([workerCode, workerWorldTileScript()], { type: 'text/javascript' }))}#maplibre-gl-worker.cjs`;
  return url;
}

/** Starts the workers once, where the page has workers (not in the unit tests' document). */
export function startMapWorkers(): void {
  if (typeof Worker === 'undefined' || url) return;
  const address = mapWorkerUrl();
  started = Array.from({ length: MAP_WORKER_COUNT }, () => new Worker(address));
}

/**
 * Runs `start`, in which the map library makes its workers, handing it the
 * workers started before for its own address. Any it did not take (it makes
 * them later, where the page's origin is opaque) are ended.
 */
export function adoptMapWorkers(start: () => void): void {
  if (typeof Worker === 'undefined') return start();
  const Original = Worker;
  const address = mapWorkerUrl();
  function Adopted(scriptUrl: string | URL, options?: WorkerOptions): Worker {
    const early = String(scriptUrl) === address && !options?.type ? started.shift() : undefined;
    return early ?? new Original(scriptUrl, options);
  }
  globalThis.Worker = Adopted as unknown as typeof Worker;
  try {
    start();
  } finally {
    globalThis.Worker = Original;
    for (const unused of started.splice(0)) unused.terminate();
  }
}
