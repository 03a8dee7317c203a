// How many scenarios hold a value of one attribute, asked for every cell on
// screen. A page of the table shows thousands of cells, so the questions
// wait in one queue with a few in flight at a time, and a network with a
// single scenario asks none (the count cannot exceed 1).
import { command } from '@/bridge';

const IN_FLIGHT = 6;
let running = 0;
const waiting: Array<() => void> = [];

function next() {
  if (running >= IN_FLIGHT) return;
  const start = waiting.shift();
  if (start) start();
}

/** The count, asked through the queue. */
export function scenarioCount(dbPath: string, componentId: number, attributeName: string): Promise<number> {
  return new Promise<number>((resolve, reject) => {
    waiting.push(() => {
      running++;
      command('get_scenario_count_for_attribute', { dbPath, componentId, attributeName })
        .then(resolve, reject)
        .finally(() => {
          running--;
          next();
        });
    });
    next();
  });
}
