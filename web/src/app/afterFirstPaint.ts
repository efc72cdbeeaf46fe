// Longest wait for the first frame; a page that is not shown paints none.
export const FIRST_PAINT_FALLBACK_MS = 1000;

/**
 * Calls `run` once, after the frame that paints the first content put into `container`; on a
 * page that is not shown, at once, and without a frame, after FIRST_PAINT_FALLBACK_MS.
 * Thread contract: the page's single event loop only.
 */
export function afterFirstPaint(container: HTMLElement, run: () => void): void {
  let ran = false;
  const runOnce = () => {
    if (ran) return;
    ran = true;
    run();
  };
  const observer = new MutationObserver(() => {
    observer.disconnect();
    if (document.visibilityState === 'hidden') return runOnce();
    // A frame's callbacks run before its style, layout and paint; a task queued from them
    // runs after the paint.
    requestAnimationFrame(() => setTimeout(runOnce, 0));
    setTimeout(runOnce, FIRST_PAINT_FALLBACK_MS);
  });
  observer.observe(container, { childList: true });
}
