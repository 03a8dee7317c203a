// The header toolbar: file operations, starter models, toolbox,
// docs and settings at the left; the area toggles and the theme at the right.
import {
  Boxes,
  File,
  FileSymlink,
  FolderOpen,
  Moon,
  MonitorCog,
  PanelBottom,
  PanelLeft,
  PanelRight,
  Settings,
  Sun,
} from 'lucide-react';
import { shell } from '@/bridge';
import { dispatchWindowEvent } from '@/events';
import { currentFolder } from '@/lib/file-dialogs';
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuShortcut,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
  DropdownMenuTrigger,
  IconButton,
} from '@/components/ui';
import { useTheme } from '@/state/theme';
import { CurrentNetworkMenuItems, NewNetworkMenuItem } from './NetworkDialogs';
import { keyShortcut, shortcutLabel } from './shortcuts';

/** The documentation site that "Docs" opens. */
export const DOCS_URL = 'https://docs.voltaryne.app/';

const STARTER_MODELS: Array<[string, string[]]> = [
  ['Africa', ['Nigeria', 'South Africa']],
  ['Asia', ['ASEAN', 'China', 'Philippines']],
  ['Australia & Oceania', ['Australia']],
  ['Europe', ['Europe-28', 'Germany', 'Great Britain']],
  ['North America', ['Canada', 'USA']],
  ['South America', ['Brazil']],
];

export interface HeaderToolbarProps {
  leftShown: boolean;
  rightShown: boolean;
  bottomShown: boolean;
  onToggleLeft(): void;
  onToggleRight(): void;
  onToggleBottom(): void;
  onOpenDatabase(): void;
  onOpenSettings(): void;
}

export function HeaderToolbar(props: HeaderToolbarProps) {
  const { theme, toggleTheme } = useTheme();
  const toolbarButton = 30;
  return (
    <header data-testid="header-toolbar" className="flex h-[42px] shrink-0 items-center justify-between border-b border-t bg-muted/70 px-4">
      <nav className="flex items-center gap-1" aria-label="Toolbar">
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <IconButton label="File Operations" size={toolbarButton}>
              <File />
            </IconButton>
          </DropdownMenuTrigger>
          <DropdownMenuContent align="start">
            <NewNetworkMenuItem />
            <DropdownMenuItem onSelect={props.onOpenDatabase}>
              <FolderOpen /> Open Database…<DropdownMenuShortcut>{shortcutLabel('open-database')}</DropdownMenuShortcut>
            </DropdownMenuItem>
            <DropdownMenuSeparator />
            <DropdownMenuSub>
              <DropdownMenuSubTrigger>Import</DropdownMenuSubTrigger>
              <DropdownMenuSubContent>
                <DropdownMenuItem
                  onSelect={() => void currentFolder().then((currentPath) => dispatchWindowEvent('netcdf-import-requested', { currentPath }))}
                >
                  PyPSA NetCDF
                </DropdownMenuItem>
                <DropdownMenuItem
                  onSelect={() => void currentFolder().then((currentPath) => dispatchWindowEvent('csv-import-requested', { currentPath }))}
                >
                  CSV Folder
                </DropdownMenuItem>
                <DropdownMenuItem onSelect={() => dispatchWindowEvent('excel-import-requested')}>Excel Workbook</DropdownMenuItem>
              </DropdownMenuSubContent>
            </DropdownMenuSub>
            <DropdownMenuSub>
              <DropdownMenuSubTrigger>Export</DropdownMenuSubTrigger>
              <DropdownMenuSubContent>
                <DropdownMenuItem onSelect={() => dispatchWindowEvent('netcdf-export-requested')}>PyPSA NetCDF</DropdownMenuItem>
                <DropdownMenuItem disabled>Linopy NetCDF</DropdownMenuItem>
                <DropdownMenuItem onSelect={() => dispatchWindowEvent('csv-export-requested')}>CSV Folder</DropdownMenuItem>
                <DropdownMenuItem onSelect={() => dispatchWindowEvent('excel-export-requested')}>Excel Workbook</DropdownMenuItem>
              </DropdownMenuSubContent>
            </DropdownMenuSub>
            <CurrentNetworkMenuItems />
          </DropdownMenuContent>
        </DropdownMenu>

        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <IconButton label="Starter Models" size={toolbarButton}>
              <Boxes />
            </IconButton>
          </DropdownMenuTrigger>
          <DropdownMenuContent align="start">
            {STARTER_MODELS.map(([region, models]) => (
              <DropdownMenuSub key={region}>
                <DropdownMenuSubTrigger>{region}</DropdownMenuSubTrigger>
                <DropdownMenuSubContent>
                  {models.map((model) => (
                    <DropdownMenuItem key={model} disabled>
                      {model}
                    </DropdownMenuItem>
                  ))}
                </DropdownMenuSubContent>
              </DropdownMenuSub>
            ))}
          </DropdownMenuContent>
        </DropdownMenu>

        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <IconButton label="Toolbox" size={toolbarButton}>
              <MonitorCog />
            </IconButton>
          </DropdownMenuTrigger>
          <DropdownMenuContent align="start">
            <DropdownMenuItem disabled>Emissions Pathways Planning</DropdownMenuItem>
            <DropdownMenuItem disabled>Failure Simulation</DropdownMenuItem>
            <DropdownMenuItem disabled>Sensitivity Analysis</DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>

        <span className="mx-1 h-5 w-px bg-border" aria-hidden />

        <IconButton
          label="Docs"
          size={toolbarButton}
          onClick={() => shell.open(DOCS_URL).catch((error) => console.error('❌ Failed to open the documentation:', error))}
        >
          <FileSymlink />
        </IconButton>
        <IconButton label="Settings" size={toolbarButton} onClick={props.onOpenSettings}>
          <Settings />
        </IconButton>
      </nav>

      <div className="flex items-center gap-1">
        <IconButton label="Toggle Left Panel" aria-keyshortcuts={keyShortcut('toggle-left')} size={toolbarButton} active={props.leftShown} onClick={props.onToggleLeft}>
          <PanelLeft />
        </IconButton>
        <IconButton label="Toggle Bottom Panel" aria-keyshortcuts={keyShortcut('toggle-bottom')} size={toolbarButton} active={props.bottomShown} onClick={props.onToggleBottom}>
          <PanelBottom />
        </IconButton>
        <IconButton label="Toggle Right Panel" aria-keyshortcuts={keyShortcut('toggle-right')} size={toolbarButton} active={props.rightShown} onClick={props.onToggleRight}>
          <PanelRight />
        </IconButton>
        <span className="mx-1 h-5 w-px bg-border" aria-hidden />
        <IconButton label="Toggle Theme" aria-keyshortcuts={keyShortcut('toggle-theme')} size={toolbarButton} onClick={toggleTheme}>
          {theme === 'light' ? <Moon /> : <Sun />}
        </IconButton>
      </div>
    </header>
  );
}
