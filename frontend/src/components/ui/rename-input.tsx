// The field in which a name is edited in place (a network, a scenario, a
// file): it takes the focus as it opens, with the name selected, so that
// typing, Enter (keep) and Escape (drop) act at once. Leaving the field
// keeps the text, as Enter does. Opened from a context menu, it gets the
// focus when the menu has closed; until then the menu's hold on the focus
// is not taken for the user leaving the field.
import { forwardRef, useEffect, useImperativeHandle, useRef, type InputHTMLAttributes } from 'react';
import { cancelFocusAfterMenu, focusAfterMenuCloses } from './context-menu';
import { Input } from './input';

export interface RenameInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'onBlur'> {
  /** Enter, or the field left: keep the text. */
  onCommit(): void;
  /** Escape: drop the text. */
  onCancel(): void;
}

export const RenameInput = forwardRef<HTMLInputElement, RenameInputProps>(({ onCommit, onCancel, onKeyDown, ...props }, forwarded) => {
  const ref = useRef<HTMLInputElement>(null);
  useImperativeHandle(forwarded, () => ref.current as HTMLInputElement);
  // True while a closing menu still holds the focus that the field is to get.
  const waiting = useRef(false);

  useEffect(() => {
    const input = ref.current;
    if (!input) return;
    const ready = () => {
      waiting.current = false;
      input.select();
    };
    waiting.current = focusAfterMenuCloses(input, ready);
    input.focus();
    if (!waiting.current && document.activeElement === input) ready();
    return () => cancelFocusAfterMenu(input);
  }, []);

  return (
    <Input
      ref={ref}
      {...props}
      onBlur={() => {
        if (!waiting.current) onCommit();
      }}
      onKeyDown={(event) => {
        onKeyDown?.(event);
        if (event.key === 'Enter') onCommit();
        if (event.key === 'Escape') onCancel();
      }}
    />
  );
});
RenameInput.displayName = 'RenameInput';
