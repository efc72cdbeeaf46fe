import { useCallback, useEffect, useRef, useState } from 'react';

export type SaveStatus = 'idle' | 'saving' | 'saved';

const SAVED_AFTER_MS = 600;
const IDLE_AFTER_MS = 2_200;

/**
 * The save button's feedback: each trigger shows "saving", then "saved" 600 ms later and "idle"
 * 2,200 ms after the trigger. A new trigger replaces the timers of the cycle before it, so an
 * earlier cycle never ends a later one early.
 */
export function useSaveFeedback(): { status: SaveStatus; trigger: () => void } {
  const [status, setStatus] = useState<SaveStatus>('idle');
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  const clearTimers = () => {
    for (const timer of timers.current) clearTimeout(timer);
    timers.current = [];
  };
  useEffect(() => clearTimers, []);

  const trigger = useCallback(() => {
    clearTimers();
    setStatus('saving');
    timers.current = [
      setTimeout(() => setStatus('saved'), SAVED_AFTER_MS),
      setTimeout(() => setStatus('idle'), IDLE_AFTER_MS),
    ];
  }, []);

  return { status, trigger };
}
