// How many scenarios hold a value of one attribute, asked for every cell on
// screen. A page of the table shows hundreds of cells, so the questions wait
// in one queue with a few in flight at a time (leaving the page's other
// requests room), a cell that goes away takes its waiting question with it,
// and a network with a single scenario asks none (the count cannot exceed 1).
import { command } from '@/bridge';

const IN_FLIGHT = 4;
let running = 0;
const waiting: Array<() => void> = [];

function next() {
  while (running < IN_FLIGHT && waiting.length > 0) waiting.shift()!();
}

/** Asks for the count through the queue; `cancel` drops a question that has not been sent yet. */
export function scenarioCount(
  dbPath: string,
  componentId: number,
  attributeName: string,
): { answer: Promise<number>; cancel(): void } {
  let start: () => void = () => {};
  const answer = new Promise<number>((resolve, reject) => {
    start = () => {
      running++;
      command('get_scenario_count_for_attribute', { dbPath, componentId, attributeName })
        .then(resolve, reject)
        .finally(() => {
          running--;
          next();
        });
    };
    waiting.push(start);
    next();
  });
  return {
    answer,
    cancel() {
      const at = waiting.indexOf(start);
      if (at >= 0) waiting.splice(at, 1);
    },
  };
}
