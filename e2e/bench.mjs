// What the page-side benchmarks share: their command-line options, the figures they print and
// one SQL call through the bridge. Importing it runs nothing.
import { invoke } from './harness.mjs';
import { DB } from './patientScreens.mjs';

/** The number after `--name` on the command line, or `fallback`. */
export function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  return index > 0 ? Number(process.argv[index + 1]) : fallback;
}

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

export const ms = (value) => `${value.toFixed(1).padStart(8)} ms`;

/** `value` as a multiple of `base`, with `digits` decimals, padded to `width`. */
export const ratio = (value, base, digits = 1, width = 7) => `${(value / base).toFixed(digits).padStart(width)}x`;

/** Runs `query` through the bridge's `cmd` on the clinic database; answers its answer or throws. */
export async function sql(driver, cmd, query, values = []) {
  const answer = await invoke(driver, cmd, { db: DB, query, values });
  if ('error' in answer) throw new Error(`${query}: ${answer.error}`);
  return answer.ok;
}
