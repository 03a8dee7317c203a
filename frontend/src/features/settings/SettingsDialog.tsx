// The user settings dialog: the MapTiler key, the theme preference and the
// default solver, and on a page of its own the outside data services' keys
// and addresses, all stored in the user settings file; the file's place and
// the application's version.
import { Database, Eye, EyeOff, Globe, Key, Palette, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { command, shell, type UserSettingKey } from '@/bridge';
import { Badge, Button, Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle, IconButton, Input } from '@/components/ui';
import { dispatchWindowEvent } from '@/events';
import { OutsideDataSettings } from './OutsideDataSettings';
import {
  loadSettings,
  saveSettings,
  settingLabel,
  settingsFilePath,
  SettingsValidationError,
  type SettingValues,
} from './settingsModel';

export const MESSAGE_MS = 3000;
const MAPTILER_KEYS_URL = 'https://cloud.maptiler.com/account/keys/';

export interface SettingsDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
}

function Field({
  icon,
  label,
  stored,
  badge,
  children,
  onClear,
}: {
  icon: ReactNode;
  label: string;
  stored?: string;
  badge?: ReactNode;
  children: ReactNode;
  onClear(): void;
}) {
  return (
    <div className="space-y-1.5">
      <div className="flex items-center gap-2 text-sm font-medium">
        {icon}
        <span>{label}</span>
        {stored && (badge ?? <Badge variant="secondary">{stored}</Badge>)}
      </div>
      <div className="flex items-center gap-1">
        {children}
        {stored && (
          <IconButton label={`Clear ${label}`} onClick={onClear}>
            <Trash2 />
          </IconButton>
        )}
      </div>
    </div>
  );
}

export function SettingsDialog({ open, onOpenChange }: SettingsDialogProps) {
  const [stored, setStored] = useState<SettingValues>({});
  const [edited, setEdited] = useState<SettingValues>({});
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [showKey, setShowKey] = useState(false);
  const [page, setPage] = useState<'general' | 'outside'>('general');
  const [version, setVersion] = useState('Loading...');
  const successTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const flash = (text: string) => {
    setSuccess(text);
    if (successTimer.current) clearTimeout(successTimer.current);
    successTimer.current = setTimeout(() => setSuccess(null), MESSAGE_MS);
  };
  useEffect(() => () => void (successTimer.current && clearTimeout(successTimer.current)), []);

  useEffect(() => {
    if (!open) return;
    let live = true;
    setPage('general');
    setLoading(true);
    setError(null);
    setSuccess(null);
    loadSettings()
      .then((values) => {
        if (!live) return;
        setStored(values);
        setEdited(values);
      })
      .catch(() => live && setError('Failed to load settings'))
      .finally(() => live && setLoading(false));
    command('get_app_version')
      .then((v) => live && setVersion(v))
      .catch((e) => {
        console.error('Failed to get app version:', e);
        if (live) setVersion('Unknown');
      });
    return () => {
      live = false;
    };
  }, [open]);

  const edit = (key: UserSettingKey) => (event: { target: { value: string } }) =>
    setEdited((values) => ({ ...values, [key]: event.target.value }));

  const save = async () => {
    setSaving(true);
    setError(null);
    setSuccess(null);
    try {
      const now = await saveSettings(stored, edited);
      setStored(now);
      setEdited(now);
      flash('Settings saved successfully!');
      dispatchWindowEvent('settings-updated');
    } catch (e) {
      console.error('Failed to save settings:', e);
      setError(e instanceof SettingsValidationError ? e.message : 'Failed to save settings. Please try again.');
    } finally {
      setSaving(false);
    }
  };

  const clear = async (key: UserSettingKey) => {
    try {
      await command('set_user_setting', { key, value: '' });
      const drop = (values: SettingValues) => {
        const next = { ...values };
        delete next[key];
        return next;
      };
      setStored(drop);
      setEdited(drop);
      flash(`${settingLabel(key)} cleared successfully!`);
    } catch (e) {
      console.error('Failed to clear setting:', e);
      setError(`Failed to clear ${settingLabel(key)}`);
    }
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent data-testid="settings-dialog" className="max-h-[80vh] max-w-2xl overflow-y-auto">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <Database className="size-5" /> User Settings{/^\d/.test(version) ? ` v${version}` : ''}
          </DialogTitle>
        </DialogHeader>
        {error && (
          <div role="alert" className="rounded-md border border-destructive/50 bg-destructive/10 px-3 py-2 text-sm text-destructive">
            {error}
          </div>
        )}
        {success && (
          <div role="status" className="rounded-md border border-green-600/40 bg-green-600/10 px-3 py-2 text-sm text-green-700 dark:text-green-400">
            {success}
          </div>
        )}
        {loading ? (
          <p className="text-sm text-muted-foreground">Loading settings...</p>
        ) : page === 'outside' ? (
          <OutsideDataSettings stored={stored} edited={edited} edit={edit} clear={(key) => void clear(key)} />
        ) : (
          <div className="space-y-5">
            <Field
              icon={<Key className="size-4" />}
              label="MapTiler API Key"
              stored={stored.maptiler_api_key || undefined}
              badge={<Badge variant="secondary">Configured</Badge>}
              onClear={() => void clear('maptiler_api_key')}
            >
              <Input
                aria-label="MapTiler API Key"
                type={showKey ? 'text' : 'password'}
                placeholder="Enter your MapTiler API key"
                value={edited.maptiler_api_key ?? ''}
                onChange={edit('maptiler_api_key')}
              />
              <IconButton label={showKey ? 'Hide key' : 'Show key'} onClick={() => setShowKey((v) => !v)}>
                {showKey ? <EyeOff /> : <Eye />}
              </IconButton>
            </Field>
            <p className="text-xs text-muted-foreground">
              Get a free API key at{' '}
              <a
                href={MAPTILER_KEYS_URL}
                target="_blank"
                rel="noreferrer"
                className="text-primary underline"
                onClick={(e) => {
                  e.preventDefault();
                  void shell.open(MAPTILER_KEYS_URL).catch((err) => console.error('Failed to open link:', err));
                }}
              >
                cloud.maptiler.com
              </a>
            </p>
            <hr />
            <div className="flex items-center gap-2 text-sm font-semibold">
              <Globe className="size-4" /> Application Preferences
            </div>
            <Field
              icon={<Palette className="size-4" />}
              label="Theme Preference"
              stored={stored.theme_preference || undefined}
              onClear={() => void clear('theme_preference')}
            >
              <Input
                aria-label="Theme Preference"
                placeholder="light, dark, or auto"
                value={edited.theme_preference ?? ''}
                onChange={edit('theme_preference')}
              />
            </Field>
            <Field
              icon={<Database className="size-4" />}
              label="Default Solver"
              stored={stored.default_solver || undefined}
              onClear={() => void clear('default_solver')}
            >
              <Input
                aria-label="Default Solver"
                placeholder="highs, gurobi, cplex"
                value={edited.default_solver ?? ''}
                onChange={edit('default_solver')}
              />
            </Field>
            <hr />
            <div className="space-y-1.5 text-sm">
              <div className="font-semibold">Settings Summary</div>
              <p className="text-muted-foreground">Settings are stored locally in your app data directory</p>
              <code className="block rounded bg-muted px-2 py-1 font-mono text-xs">{settingsFilePath()}</code>
              <p className="text-muted-foreground">Version {version}</p>
            </div>
          </div>
        )}
        <DialogFooter>
          {/* The outside data services' fields are a page of their own; Save keeps what was edited on both. */}
          <Button variant="ghost" className="sm:mr-auto" disabled={loading} onClick={() => setPage((p) => (p === 'outside' ? 'general' : 'outside'))}>
            {page === 'outside' ? 'Back to General Settings' : 'Teravane Outside Data'}
          </Button>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button disabled={saving || loading} onClick={() => void save()}>
            {saving ? 'Saving...' : 'Save Settings'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
