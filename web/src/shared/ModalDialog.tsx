import { Dialog, DialogBody, DialogSurface, DialogTitle } from '@fluentui/react-components';
import type { ReactNode } from 'react';

export interface ModalDialogProps {
  title: ReactNode;
  surfaceClassName?: string;
  /** Called for every close request the dialog itself takes: Escape or a click outside it. */
  onClose: () => void;
  /** The dialog's content and action rows. */
  children: ReactNode;
}

/**
 * A modal dialog that is open exactly while it is mounted, so a closing dialog never hides the
 * next one from assistive technology. Thread: the page's one thread.
 */
export function ModalDialog({ title, surfaceClassName, onClose, children }: ModalDialogProps) {
  return (
    <Dialog
      open
      modalType="modal"
      onOpenChange={(_, data) => {
        if (!data.open) onClose();
      }}
    >
      <DialogSurface className={surfaceClassName}>
        <DialogBody>
          <DialogTitle>{title}</DialogTitle>
          {children}
        </DialogBody>
      </DialogSurface>
    </Dialog>
  );
}
