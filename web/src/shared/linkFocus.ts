import { useEffect, useRef, type RefObject } from 'react';

/** Marks the remove button of a host's linked-patient block. */
export const UNLINK_BUTTON = { 'data-unlink': '' } as const;
/** Marks the input of `PatientSearchBox`. */
export const PATIENT_SEARCH_INPUT = { 'data-patient-search': '' } as const;

/**
 * A host shows `PatientSearchBox` while no patient is linked and its own linked-patient block in
 * its place once one is. A pick removes the input that had the focus, and removing the link
 * removes the button that had it, so the focus would fall to the page body and the next Tab
 * start from the top. After a change announced with the returned function the focus follows to
 * the control that took the place: the block's remove button (marked with `UNLINK_BUTTON`) after
 * linking, the search input after unlinking. Links made in other ways (a look-up, a preset, a
 * reset) leave the focus alone. `area` holds the box and the block.
 */
export function useFocusFollowsLink(linked: boolean, area: RefObject<HTMLElement | null>): () => void {
  const announced = useRef(false);
  useEffect(() => {
    if (!announced.current) return;
    announced.current = false;
    const follower = linked ? '[data-unlink]' : 'input[data-patient-search]';
    area.current?.querySelector<HTMLElement>(follower)?.focus();
  }, [linked, area]);
  return () => {
    announced.current = true;
  };
}
