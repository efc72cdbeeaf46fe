import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { afterFirstPaint, FIRST_PAINT_FALLBACK_MS } from './afterFirstPaint';

// The mutation observer answers in a microtask; fake timers' async advance lets it run.
const settle = () => vi.advanceTimersByTimeAsync(0);

describe('afterFirstPaint', () => {
  let container: HTMLElement;
  let run: Mock<() => void>;

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
    container = document.createElement('div');
    document.body.append(container);
    run = vi.fn<() => void>();
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    container.remove();
  });

  const showContent = () => container.append(document.createElement('main'));

  it('runs once, in the task after the frame that follows the first content', async () => {
    vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('visible');
    afterFirstPaint(container, run);
    vi.advanceTimersToNextFrame();
    await settle();
    expect(run).not.toHaveBeenCalled(); // a frame before any content is not the one

    showContent();
    await settle();
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersToNextFrame();
    expect(run).not.toHaveBeenCalled(); // the frame's own callbacks run before its paint
    await vi.advanceTimersToNextTimerAsync();
    expect(run).toHaveBeenCalledTimes(1);

    showContent();
    await vi.advanceTimersByTimeAsync(FIRST_PAINT_FALLBACK_MS * 2);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it.each([
    { state: 'visible' as const, name: 'when no frame comes, after the fallback', wait: FIRST_PAINT_FALLBACK_MS },
    { state: 'hidden' as const, name: 'on a hidden page, at once', wait: 0 },
  ])('runs once $name', async ({ state, wait }) => {
    vi.spyOn(document, 'visibilityState', 'get').mockReturnValue(state);
    vi.spyOn(window, 'requestAnimationFrame').mockReturnValue(0); // frames never come
    afterFirstPaint(container, run);
    showContent();
    await settle();
    if (wait > 0) {
      await vi.advanceTimersByTimeAsync(wait - 1);
      expect(run).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
    }
    expect(run).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(FIRST_PAINT_FALLBACK_MS * 2);
    expect(run).toHaveBeenCalledTimes(1);
  });
});
