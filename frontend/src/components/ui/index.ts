// The UI kit: every screen builds from these. Colours come from
// the theme variables (src/index.css); classes merge through mergeClasses.
export { mergeClasses, cn } from '@/lib/utils';
export { Button, buttonVariants, type ButtonProps } from './button';
export { Badge, badgeVariants, type BadgeProps } from './badge';
export { Alert, AlertTitle, AlertDescription, alertVariants } from './alert';
export { Input, Textarea } from './input';
export { Label } from './label';
export { Dialog, DialogContent, DialogHeader, DialogFooter, DialogTitle, type DialogProps } from './dialog';
export { Card, CardHeader, CardTitle, CardDescription, CardContent, CardFooter } from './card';
export { Tabs, TabsList, TabsTrigger, TabsContent } from './tabs';
export { Select, SelectTrigger, SelectContent, SelectItem, SelectValue } from './select';
export { Combobox, chosenValues, filterOptions, type ComboboxOption, type ComboboxProps } from './combobox';
export { Popover, PopoverTrigger, PopoverContent, placePopover } from './popover';
export { Slider } from './slider';
export { TimeWindowSlider, type TimeWindowRange, type TimeWindowSliderProps } from './time-window-slider';
export { Switch } from './switch';
export * from './context-menu';
export * from './dropdown-menu';
export * from './command';
export { TableStateProvider, useTableState, DEFAULT_TABLE_STATE, type TableState, type TableStateStore } from './table-state';
export { IconButton, type IconButtonProps } from './icon-button';
export { RenameInput, type RenameInputProps } from './rename-input';
export { reducePoints, chartCsv, csvTable, csvField, guardCsvText } from './chart-data';
