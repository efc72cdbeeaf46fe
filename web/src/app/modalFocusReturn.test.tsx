import { Button, Dialog, DialogBody, DialogSurface, DialogTitle, FluentProvider, webLightTheme } from '@fluentui/react-components';
import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installModalFocusReturn } from './modalFocusReturn';

let uninstall: (() => void) | undefined;
afterEach(() => {
  uninstall?.();
  uninstall = undefined;
  document.body.innerHTML = '';
  vi.useRealTimers();
});

describe('the focus after a dialog closes', () => {
  function Screen() {
    const [open, setOpen] = useState(false);
    const [openerShown, setOpenerShown] = useState(true);
    return (
      <FluentProvider theme={webLightTheme}>
        {openerShown && <Button onClick={() => setOpen(true)}>Pastro</Button>}
        <Button>Next</Button>
        <Dialog open={open} onOpenChange={(_, data) => setOpen(data.open)}>
          <DialogSurface>
            <DialogBody>
              <DialogTitle>Fshi?</DialogTitle>
              <Button onClick={() => setOpen(false)}>Anulo</Button>
              <Button
                onClick={() => {
                  setOpen(false);
                  // As after a reload: the opener goes once the dialog has closed.
                  setTimeout(() => setOpenerShown(false), 50);
                }}
              >
                Fshi
              </Button>
            </DialogBody>
          </DialogSurface>
        </Dialog>
      </FluentProvider>
    );
  }

  const dialog = () => document.querySelector<HTMLElement>('[aria-modal="true"]');

  it('goes back to the control that opened it, after Escape and after a button closed it', async () => {
    uninstall = installModalFocusReturn();
    render(<Screen />);
    const user = userEvent.setup();
    for (const close of [() => user.keyboard('{Escape}'), () => user.click(screen.getByRole('button', { name: 'Anulo', hidden: true }))]) {
      screen.getByRole('button', { name: 'Pastro' }).focus();
      await user.keyboard('{Enter}');
      // The test document has no layout, so the toolkit keeps the dialog hidden from queries by role.
      await waitFor(() => expect(dialog()).toContainElement(document.activeElement as HTMLElement));
      await close();
      await waitFor(() => expect(dialog()).toBeNull());
      await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
      expect(screen.getByRole('button', { name: 'Pastro' })).toHaveFocus();
    }
  });

  it('goes to the control that followed the opener when the dialog\'s action removed it', async () => {
    uninstall = installModalFocusReturn();
    render(<Screen />);
    const user = userEvent.setup();
    screen.getByRole('button', { name: 'Pastro' }).focus();
    await user.keyboard('{Enter}');
    await waitFor(() => expect(dialog()).toContainElement(document.activeElement as HTMLElement));
    await user.click(screen.getByRole('button', { name: 'Fshi', hidden: true }));
    await waitFor(() => expect(dialog()).toBeNull());
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Pastro' })).toBeNull());
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(screen.getByRole('button', { name: 'Next' })).toHaveFocus();
  });
});
