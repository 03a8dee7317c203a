// One row of the network tree: indentation with its guide lines, the
// expander, icon, label (with an optional second line), count badge and the
// row's actions at the right.
import { ChevronDown, ChevronRight } from 'lucide-react';
import type { MouseEvent, ReactNode } from 'react';
import { IconButton } from '@/components/ui';
import { cn } from '@/lib/utils';

export const INDENT_PX = 12;

/** Where the guide line of the children of a row at `level` runs: under its parent's expander. */
const guideX = (level: number) => 4 + (level - 1) * INDENT_PX + 8 + (level - 1) * INDENT_PX + 7;

export interface TreeAction {
  label: string;
  icon: ReactNode;
  onClick(): void;
}

export interface TreeRowProps {
  nodeKey: string;
  level: number;
  label: ReactNode;
  sublabel?: ReactNode;
  icon: ReactNode;
  count?: number;
  hasChildren?: boolean;
  expanded?: boolean;
  selected?: boolean;
  /** The current network: a primary left border and semibold text. */
  current?: boolean;
  title?: string;
  actions?: TreeAction[];
  /** Whether this row is the last among its siblings. */
  last?: boolean;
  /** For each ancestor level (0 .. level-1): whether it still has siblings below. */
  ancestorsContinue?: boolean[];
  onClick?(): void;
  onDoubleClick?(): void;
}

export function TreeRow({
  nodeKey,
  level,
  label,
  sublabel,
  icon,
  count,
  hasChildren = false,
  expanded = false,
  selected = false,
  current = false,
  title,
  actions = [],
  last = false,
  ancestorsContinue = [],
  onClick,
  onDoubleClick,
}: TreeRowProps) {
  const stop = (event: MouseEvent) => event.stopPropagation();
  const rowLeft = 4 + level * INDENT_PX;
  return (
    <div
      role="treeitem"
      aria-level={level + 1}
      aria-expanded={hasChildren ? expanded : undefined}
      aria-selected={selected}
      data-node-key={nodeKey}
      title={title}
      className={cn(
        'group relative mx-1 my-px flex cursor-pointer select-none items-center gap-1 rounded py-1 pr-1 text-xs',
        selected ? 'bg-primary/10 text-primary hover:bg-primary/15' : 'hover:bg-muted/50',
        current && 'border-l-[3px] border-primary font-semibold',
      )}
      style={{ marginLeft: 4 + level * INDENT_PX, paddingLeft: 8 + level * INDENT_PX }}
      onClick={onClick}
      onDoubleClick={onDoubleClick}
    >
      {level > 0 && (
        <>
          {ancestorsContinue.map(
            (more, ancestor) =>
              more &&
              ancestor > 0 && (
                <span
                  key={ancestor}
                  aria-hidden
                  className="absolute -bottom-px -top-px w-px bg-border"
                  style={{ left: guideX(ancestor) - rowLeft }}
                />
              ),
          )}
          <span
            aria-hidden
            className={cn('absolute -top-px w-px bg-border', last ? 'h-1/2' : '-bottom-px')}
            style={{ left: guideX(level) - rowLeft }}
          />
        </>
      )}
      {hasChildren ? (
        <span className="flex size-3.5 shrink-0 items-center justify-center text-muted-foreground">
          {expanded ? <ChevronDown className="size-3.5" /> : <ChevronRight className="size-3.5" />}
        </span>
      ) : level > 0 ? (
        <span className="size-3.5 shrink-0" />
      ) : null}
      <span className="flex shrink-0 items-center">{icon}</span>
      <span className="min-w-0 flex-1">
        <span className="block truncate">{label}</span>
        {sublabel && <span className="block truncate text-[10px] font-normal text-muted-foreground">{sublabel}</span>}
      </span>
      {count !== undefined && count > 0 && (
        <span data-testid="tree-count" className="shrink-0 rounded-full bg-muted px-1.5 text-[10px] text-muted-foreground">
          {count}
        </span>
      )}
      {actions.map((action) => (
        <IconButton
          key={action.label}
          label={action.label}
          size={20}
          className="[&_svg]:size-3.5"
          onClick={(event) => {
            stop(event);
            action.onClick();
          }}
          onDoubleClick={stop}
        >
          {action.icon}
        </IconButton>
      ))}
    </div>
  );
}
