// The front end's own popover: an open flag (its own, or its
// owner's with a change handler), a trigger, and content drawn on the body
// at a fixed position computed from the trigger's rectangle.
import {
  cloneElement,
  createContext,
  forwardRef,
  isValidElement,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type HTMLAttributes,
  type MouseEvent,
  type MutableRefObject,
  type ReactElement,
  type ReactNode,
} from 'react';
import { createPortal } from 'react-dom';
import { cn } from '@/lib/utils';

interface PopoverContextValue {
  open: boolean;
  setOpen(open: boolean): void;
  triggerRef: MutableRefObject<HTMLElement | null>;
}

const PopoverContext = createContext<PopoverContextValue | null>(null);

function usePopover(): PopoverContextValue {
  const value = useContext(PopoverContext);
  if (!value) throw new Error('Popover parts must be used within a <Popover />');
  return value;
}

export interface PopoverProps {
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
  children: ReactNode;
}

export function Popover({ open: owned, onOpenChange, children }: PopoverProps) {
  const [own, setOwn] = useState(false);
  const open = owned ?? own;
  const triggerRef = useRef<HTMLElement | null>(null);
  const setOpen = useCallback(
    (next: boolean) => {
      if (owned === undefined) setOwn(next);
      onOpenChange?.(next);
    },
    [owned, onOpenChange],
  );
  return <PopoverContext.Provider value={{ open, setOpen, triggerRef }}>{children}</PopoverContext.Provider>;
}

export interface PopoverTriggerProps extends HTMLAttributes<HTMLButtonElement> {
  asChild?: boolean;
  disabled?: boolean;
}

export const PopoverTrigger = forwardRef<HTMLButtonElement, PopoverTriggerProps>(
  ({ asChild, children, onClick, ...props }, _ref) => {
    const { open, setOpen, triggerRef } = usePopover();
    const toggle = (event: MouseEvent<HTMLButtonElement>) => {
      onClick?.(event);
      if (!event.defaultPrevented) setOpen(!open);
    };
    const common = {
      'aria-expanded': open,
      'aria-haspopup': 'dialog' as const,
      ref: (node: HTMLElement | null) => {
        triggerRef.current = node;
      },
    };
    if (asChild && isValidElement(children)) {
      const child = children as ReactElement<{ onClick?: (e: MouseEvent<HTMLButtonElement>) => void }>;
      return cloneElement(child, {
        ...props,
        ...common,
        onClick: (event: MouseEvent<HTMLButtonElement>) => {
          child.props.onClick?.(event);
          toggle(event);
        },
      } as never);
    }
    return (
      <button type="button" {...props} {...common} onClick={toggle}>
        {children}
      </button>
    );
  },
);
PopoverTrigger.displayName = 'PopoverTrigger';

export type PopoverSide = 'bottom' | 'top' | 'left' | 'right';
export type PopoverAlign = 'start' | 'center' | 'end';

export interface Rect {
  left: number;
  right: number;
  top: number;
  bottom: number;
  width: number;
}

/** The content's position. */
export function placePopover(
  trigger: Rect,
  size: { width: number; height: number } | null,
  window: { width: number; height: number },
  side: PopoverSide = 'bottom',
  align: PopoverAlign = 'start',
  offset = 4,
): { x: number; y: number } {
  const { width, height } = size ?? { width: 600, height: 400 };
  let x = align === 'center' ? trigger.left + trigger.width / 2 : align === 'end' ? trigger.right : trigger.left;
  let y = trigger.bottom + offset;
  if (side === 'top') y = trigger.top - offset;
  if (side === 'left') {
    x = trigger.left - offset;
    y = trigger.top;
  }
  if (side === 'right') {
    x = trigger.right + offset;
    y = trigger.top;
  }
  if (x + width > window.width) x = window.width - width - 8;
  x = Math.max(8, x);
  if (side === 'top') {
    y = y - height < 8 ? trigger.bottom + offset : y - height;
  } else if (y + height > window.height) {
    y = trigger.top - height - offset;
  }
  y = Math.max(8, y);
  return { x, y };
}

export interface PopoverContentProps extends HTMLAttributes<HTMLDivElement> {
  side?: PopoverSide;
  align?: PopoverAlign;
  sideOffset?: number;
  onInteractOutside?: () => void;
  onEscapeKeyDown?: () => void;
}

export const PopoverContent = forwardRef<HTMLDivElement, PopoverContentProps>(
  ({ className, style, side = 'bottom', align = 'start', sideOffset = 4, onInteractOutside, onEscapeKeyDown, ...props }, _ref) => {
    const { open, setOpen, triggerRef } = usePopover();
    const contentRef = useRef<HTMLDivElement | null>(null);
    const [position, setPosition] = useState<{ x: number; y: number } | null>(null);

    const place = useCallback(() => {
      const trigger = triggerRef.current?.getBoundingClientRect();
      if (!trigger) return;
      const content = contentRef.current?.getBoundingClientRect();
      const size = content && content.width > 0 ? { width: content.width, height: content.height } : null;
      setPosition(placePopover(trigger, size, { width: window.innerWidth, height: window.innerHeight }, side, align, sideOffset));
    }, [triggerRef, side, align, sideOffset]);

    useLayoutEffect(() => {
      if (!open) {
        setPosition(null);
        return;
      }
      place();
      const again = requestAnimationFrame(place);
      return () => cancelAnimationFrame(again);
    }, [open, place]);

    useEffect(() => {
      if (!open) return;
      const onPointer = (event: PointerEvent) => {
        const target = event.target as Node;
        if (contentRef.current?.contains(target) || triggerRef.current?.contains(target)) return;
        onInteractOutside?.();
        setOpen(false);
      };
      const onKey = (event: KeyboardEvent) => {
        if (event.key !== 'Escape') return;
        onEscapeKeyDown?.();
        setOpen(false);
      };
      document.addEventListener('pointerdown', onPointer);
      document.addEventListener('keydown', onKey);
      return () => {
        document.removeEventListener('pointerdown', onPointer);
        document.removeEventListener('keydown', onKey);
      };
    }, [open, setOpen, triggerRef, onInteractOutside, onEscapeKeyDown]);

    if (!open) return null;
    return createPortal(
      <div
        ref={contentRef}
        role="dialog"
        className={cn(
          'fixed z-50 min-w-[280px] rounded-md border bg-popover p-4 text-popover-foreground shadow-md outline-none',
          className,
        )}
        style={{ left: position?.x ?? 0, top: position?.y ?? 0, visibility: position ? 'visible' : 'hidden', ...style }}
        {...props}
      />,
      document.body,
    );
  },
);
PopoverContent.displayName = 'PopoverContent';
