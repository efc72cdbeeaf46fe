/**
 * Runs `make` while a 16 ms timer measures its own lateness, which is the longest task the
 * thread ran meanwhile; answers `make`'s value, the time it took and that longest task (ms).
 */
export async function timeWithLongestTask<T>(make: () => Promise<T>): Promise<{ value: T; time: number; longestTask: number }> {
  let longestTask = 0;
  let expected = performance.now() + 16;
  const timer = setInterval(() => {
    const now = performance.now();
    longestTask = Math.max(longestTask, now - expected);
    expected = now + 16;
  }, 16);
  const started = performance.now();
  try {
    const value = await make();
    const time = performance.now() - started;
    longestTask = Math.max(longestTask, performance.now() - expected);
    return { value, time, longestTask: Math.max(0, longestTask) };
  } finally {
    clearInterval(timer);
  }
}
