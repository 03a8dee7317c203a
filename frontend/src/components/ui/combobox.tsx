// The searchable selection list: an outline button that opens a
// popover with a search field and the filtered options; single or multiple.
import { Check, ChevronsUpDown, X } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { cn } from '@/lib/utils';
import { Button } from './button';
import { Command, CommandEmpty, CommandGroup, CommandInput, CommandItem, CommandList } from './command';
import { Popover, PopoverContent, PopoverTrigger } from './popover';

export interface ComboboxOption {
  value: string | number;
  label: string;
  description?: string;
  icon?: ReactNode;
  disabled?: boolean;
}

type Value = string | number | null | undefined | Array<string | number>;

export interface ComboboxProps {
  value: Value;
  onChange: (value: string | number | Array<string | number>) => void;
  options: ComboboxOption[];
  placeholder?: string;
  width?: number;
  disabled?: boolean;
  triggerIcon?: ReactNode;
  keepOpen?: boolean;
  multiple?: boolean;
  selectedItemRenderer?: (selected: ComboboxOption[]) => ReactNode;
}

/** The chosen values: in multiple mode the list (empty when the value is not a list), else the one value. */
export function chosenValues(value: Value, multiple: boolean): string[] {
  if (multiple) return Array.isArray(value) ? value.map(String) : [];
  return value === null || value === undefined || Array.isArray(value) ? [] : [String(value)];
}

/** Options whose label or description contains the search text, ignoring case. */
export function filterOptions(options: ComboboxOption[], search: string): ComboboxOption[] {
  const needle = search.toLowerCase();
  if (needle === '') return options;
  return options.filter((o) => o.label.toLowerCase().includes(needle) || (o.description ?? '').toLowerCase().includes(needle));
}

export function Combobox({
  value,
  onChange,
  options,
  placeholder = 'Select...',
  width = 180,
  disabled = false,
  triggerIcon,
  keepOpen = false,
  multiple = false,
  selectedItemRenderer,
}: ComboboxProps) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const chosen = chosenValues(value, multiple);
  const selected = options.filter((o) => chosen.includes(String(o.value)));

  const choose = (option: ComboboxOption) => {
    if (multiple) {
      const list = Array.isArray(value) ? value : [];
      const present = list.some((v) => String(v) === String(option.value));
      onChange(present ? list.filter((v) => String(v) !== String(option.value)) : [...list, option.value]);
    } else {
      onChange(option.value);
      if (!keepOpen) setOpen(false);
    }
    setSearch('');
  };

  const remove = (option: ComboboxOption) => {
    const list = Array.isArray(value) ? value : [];
    onChange(list.filter((v) => String(v) !== String(option.value)));
  };

  let shown: ReactNode;
  if (selectedItemRenderer) shown = selectedItemRenderer(selected);
  else if (multiple && selected.length > 0)
    shown = (
      <span className="flex flex-wrap gap-1">
        {selected.map((o) => (
          <span key={String(o.value)} className="inline-flex items-center gap-1 rounded bg-secondary px-1.5 text-xs">
            {o.label}
            <span
              role="button"
              aria-label={`Remove ${o.label}`}
              className="cursor-pointer"
              onClick={(e) => {
                e.preventDefault();
                e.stopPropagation();
                remove(o);
              }}
            >
              <X className="h-3 w-3" />
            </span>
          </span>
        ))}
      </span>
    );
  else if (!multiple && selected[0])
    shown = (
      <span className="flex items-center gap-2 truncate">
        {selected[0].icon}
        {selected[0].label}
      </span>
    );
  else shown = <span className="truncate text-muted-foreground">{placeholder}</span>;

  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild disabled={disabled}>
        <Button
          variant="outline"
          role="combobox"
          disabled={disabled}
          className="justify-between"
          style={{ minWidth: width, maxWidth: 320 }}
        >
          {triggerIcon}
          {shown}
          <ChevronsUpDown className="ml-auto opacity-50" />
        </Button>
      </PopoverTrigger>
      <PopoverContent className="min-w-[280px] p-0">
        <Command shouldFilter={false}>
          <CommandInput placeholder="Search..." value={search} onValueChange={setSearch} className="border-0" />
          <CommandList className="max-h-[200px]">
            <CommandEmpty>No results found.</CommandEmpty>
            <CommandGroup>
              {filterOptions(options, search).map((option) => (
                <CommandItem
                  key={String(option.value)}
                  value={String(option.value)}
                  disabled={option.disabled}
                  onSelect={() => choose(option)}
                >
                  {option.icon}
                  <div className="flex flex-col">
                    <span>{option.label}</span>
                    {option.description && <span className="text-xs text-muted-foreground">{option.description}</span>}
                  </div>
                  <Check className={cn('ml-auto', chosen.includes(String(option.value)) ? 'opacity-100' : 'opacity-0')} />
                </CommandItem>
              ))}
            </CommandGroup>
          </CommandList>
        </Command>
      </PopoverContent>
    </Popover>
  );
}
