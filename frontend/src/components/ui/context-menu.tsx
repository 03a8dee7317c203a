// The context-menu pieces (Radix), an item can be indented ("inset"), in the popover colours.
import * as ContextMenuPrimitive from '@radix-ui/react-context-menu';
import { Check, ChevronRight, Circle } from 'lucide-react';
import { forwardRef, useEffect, useRef, type ComponentPropsWithoutRef, type ElementRef, type HTMLAttributes, type PointerEvent } from 'react';
import { cn } from '@/lib/utils';

export const ContextMenu = ContextMenuPrimitive.Root;
export const ContextMenuTrigger = ContextMenuPrimitive.Trigger;
export const ContextMenuGroup = ContextMenuPrimitive.Group;
export const ContextMenuPortal = ContextMenuPrimitive.Portal;
export const ContextMenuSub = ContextMenuPrimitive.Sub;
export const ContextMenuRadioGroup = ContextMenuPrimitive.RadioGroup;

const panel =
  'z-50 min-w-[8rem] overflow-hidden rounded-md border bg-popover p-1 text-popover-foreground shadow-md data-[state=open]:animate-in data-[state=closed]:animate-out data-[state=closed]:fade-out-0 data-[state=open]:fade-in-0';
const item =
  'relative flex cursor-default select-none items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-none transition-colors focus:bg-accent focus:text-accent-foreground data-[disabled]:pointer-events-none data-[disabled]:opacity-50 [&_svg]:size-4 [&_svg]:shrink-0';

export const ContextMenuSubTrigger = forwardRef<
  ElementRef<typeof ContextMenuPrimitive.SubTrigger>,
  ComponentPropsWithoutRef<typeof ContextMenuPrimitive.SubTrigger> & { inset?: boolean }
>(({ className, inset, children, ...props }, ref) => (
  <ContextMenuPrimitive.SubTrigger
    ref={ref}
    className={cn(item, 'data-[state=open]:bg-accent', inset && 'pl-8', className)}
    {...props}
  >
    {children}
    <ChevronRight className="ml-auto" />
  </ContextMenuPrimitive.SubTrigger>
));
ContextMenuSubTrigger.displayName = 'ContextMenuSubTrigger';

export const ContextMenuSubContent = forwardRef<
  ElementRef<typeof ContextMenuPrimitive.SubContent>,
  ComponentPropsWithoutRef<typeof ContextMenuPrimitive.SubContent>
>(({ className, ...props }, ref) => (
  <ContextMenuPrimitive.Portal>
    <ContextMenuPrimitive.SubContent ref={ref} className={cn(panel, 'shadow-lg', className)} {...props} />
  </ContextMenuPrimitive.Portal>
));
ContextMenuSubContent.displayName = 'ContextMenuSubContent';

// Where the pointer was when a context menu was last asked for. The menu
// opens at that spot, and an item chooses itself when a button is released
// over it (so that one can press, move to an item and release). On a busy
// machine the release of the right button that opened the menu can come after
// the menu is drawn under the pointer, and chose whatever item lay there.
let openedAt: { x: number; y: number } | null = null;
if (typeof document !== 'undefined')
  document.addEventListener('contextmenu', (event) => (openedAt = { x: event.clientX, y: event.clientY }), true);

/** Whether a release is the one that ends the press that opened the menu: no
 * press inside the menu since, and the pointer still where it was then. */
function isOpeningRelease(event: PointerEvent, pressedInside: boolean): boolean {
  if (pressedInside || !openedAt) return false;
  return Math.abs(event.clientX - openedAt.x) <= 4 && Math.abs(event.clientY - openedAt.y) <= 4;
}

// A field that an item opens (a rename field) cannot take the focus while
// the menu is open: the menu keeps it, and as it closes (after its closing
// animation) it hands it back to where it was before, the page's body. Such
// a field asks for the focus here instead, and the closing menu gives it to
// the field.
let openMenus = 0;
const focusWanted = new Map<HTMLElement, () => void>();

/**
 * Whether a context menu is open: then `element` gets the focus once the
 * menu has closed, and `given` is called when it has it. Answers false (and
 * does nothing) when no menu is open.
 */
export function focusAfterMenuCloses(element: HTMLElement, given: () => void): boolean {
  if (openMenus === 0) return false;
  focusWanted.set(element, given);
  return true;
}

/** Forgets a request of focusAfterMenuCloses (the field went first). */
export function cancelFocusAfterMenu(element: HTMLElement): void {
  focusWanted.delete(element);
}

function handOverFocus(event: Event): void {
  for (const [element, given] of focusWanted) {
    focusWanted.delete(element);
    if (!element.isConnected) continue;
    event.preventDefault();
    element.focus();
    given();
    return;
  }
}

export const ContextMenuContent = forwardRef<
  ElementRef<typeof ContextMenuPrimitive.Content>,
  ComponentPropsWithoutRef<typeof ContextMenuPrimitive.Content>
>(({ className, onPointerDownCapture, onPointerUpCapture, onCloseAutoFocus, ...props }, ref) => {
  const pressedInside = useRef(false);
  useEffect(() => {
    openMenus += 1;
    return () => {
      openMenus -= 1;
    };
  }, []);
  return (
    <ContextMenuPrimitive.Portal>
      <ContextMenuPrimitive.Content
        ref={ref}
        className={cn(panel, className)}
        onCloseAutoFocus={(event) => {
          onCloseAutoFocus?.(event);
          if (!event.defaultPrevented) handOverFocus(event);
        }}
        onPointerDownCapture={(event) => {
          pressedInside.current = true;
          onPointerDownCapture?.(event);
        }}
        onPointerUpCapture={(event) => {
          if (isOpeningRelease(event, pressedInside.current)) {
            event.stopPropagation();
            return;
          }
          onPointerUpCapture?.(event);
        }}
        {...props}
      />
    </ContextMenuPrimitive.Portal>
  );
});
ContextMenuContent.displayName = 'ContextMenuContent';

export const ContextMenuItem = forwardRef<
  ElementRef<typeof ContextMenuPrimitive.Item>,
  ComponentPropsWithoutRef<typeof ContextMenuPrimitive.Item> & { inset?: boolean }
>(({ className, inset, ...props }, ref) => (
  <ContextMenuPrimitive.Item ref={ref} className={cn(item, inset && 'pl-8', className)} {...props} />
));
ContextMenuItem.displayName = 'ContextMenuItem';

export const ContextMenuCheckboxItem = forwardRef<
  ElementRef<typeof ContextMenuPrimitive.CheckboxItem>,
  ComponentPropsWithoutRef<typeof ContextMenuPrimitive.CheckboxItem>
>(({ className, children, ...props }, ref) => (
  <ContextMenuPrimitive.CheckboxItem ref={ref} className={cn(item, 'pl-8 pr-2', className)} {...props}>
    <span className="absolute left-2 flex h-3.5 w-3.5 items-center justify-center">
      <ContextMenuPrimitive.ItemIndicator>
        <Check className="h-4 w-4" />
      </ContextMenuPrimitive.ItemIndicator>
    </span>
    {children}
  </ContextMenuPrimitive.CheckboxItem>
));
ContextMenuCheckboxItem.displayName = 'ContextMenuCheckboxItem';

export const ContextMenuRadioItem = forwardRef<
  ElementRef<typeof ContextMenuPrimitive.RadioItem>,
  ComponentPropsWithoutRef<typeof ContextMenuPrimitive.RadioItem>
>(({ className, children, ...props }, ref) => (
  <ContextMenuPrimitive.RadioItem ref={ref} className={cn(item, 'pl-8 pr-2', className)} {...props}>
    <span className="absolute left-2 flex h-3.5 w-3.5 items-center justify-center">
      <ContextMenuPrimitive.ItemIndicator>
        <Circle className="h-2 w-2 fill-current" />
      </ContextMenuPrimitive.ItemIndicator>
    </span>
    {children}
  </ContextMenuPrimitive.RadioItem>
));
ContextMenuRadioItem.displayName = 'ContextMenuRadioItem';

export const ContextMenuLabel = forwardRef<
  ElementRef<typeof ContextMenuPrimitive.Label>,
  ComponentPropsWithoutRef<typeof ContextMenuPrimitive.Label> & { inset?: boolean }
>(({ className, inset, ...props }, ref) => (
  <ContextMenuPrimitive.Label ref={ref} className={cn('px-2 py-1.5 text-sm font-semibold', inset && 'pl-8', className)} {...props} />
));
ContextMenuLabel.displayName = 'ContextMenuLabel';

export const ContextMenuSeparator = forwardRef<
  ElementRef<typeof ContextMenuPrimitive.Separator>,
  ComponentPropsWithoutRef<typeof ContextMenuPrimitive.Separator>
>(({ className, ...props }, ref) => (
  <ContextMenuPrimitive.Separator ref={ref} className={cn('-mx-1 my-1 h-px bg-border', className)} {...props} />
));
ContextMenuSeparator.displayName = 'ContextMenuSeparator';

export function ContextMenuShortcut({ className, ...props }: HTMLAttributes<HTMLSpanElement>) {
  return <span className={cn('ml-auto text-xs tracking-widest opacity-60', className)} {...props} />;
}
