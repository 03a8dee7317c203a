// The settings dialog's section for the outside data services of the
// timeseries editor ("Teravane"): each service's API key (shown only as
// "Configured" once stored), each service's address and the plan name, with
// the address used while none is set as the placeholder.
import { CloudSun, Eye, EyeOff, Key, Link, Tag, Trash2 } from 'lucide-react';
import { useState, type ChangeEvent } from 'react';
import type { UserSettingKey } from '@/bridge';
import { Badge, IconButton, Input } from '@/components/ui';
import { OUTSIDE_SERVICE_DEFAULTS } from '@/lib/outside-services';
import type { SettingValues } from './settingsModel';

interface FieldSpec {
  key: UserSettingKey;
  label: string;
  secret?: boolean;
  placeholder: string;
}

const FIELDS: FieldSpec[] = [
  { key: 'capacity_factor_api_key', label: 'Capacity Factor API Key', secret: true, placeholder: 'Enter your capacity factor service key' },
  { key: 'weather_api_key', label: 'Weather API Key', secret: true, placeholder: 'Enter your weather service key' },
  { key: 'capacity_factor_api_url', label: 'Capacity Factor Service Address', placeholder: OUTSIDE_SERVICE_DEFAULTS.capacity_factor_api_url },
  { key: 'weather_api_url', label: 'Weather Service Address', placeholder: OUTSIDE_SERVICE_DEFAULTS.weather_api_url },
  { key: 'outside_data_plan', label: 'Plan', placeholder: OUTSIDE_SERVICE_DEFAULTS.outside_data_plan },
];

const iconOf = (field: FieldSpec) =>
  field.secret ? <Key className="size-4" /> : field.key === 'outside_data_plan' ? <Tag className="size-4" /> : <Link className="size-4" />;

export interface OutsideDataSettingsProps {
  stored: SettingValues;
  edited: SettingValues;
  edit(key: UserSettingKey): (event: ChangeEvent<HTMLInputElement>) => void;
  clear(key: UserSettingKey): void;
}

export function OutsideDataSettings({ stored, edited, edit, clear }: OutsideDataSettingsProps) {
  const [shown, setShown] = useState<Partial<Record<UserSettingKey, boolean>>>({});
  return (
    <div className="space-y-4" data-testid="outside-data-settings">
      <div className="flex items-center gap-2 text-sm font-semibold">
        <CloudSun className="size-4" /> Teravane Outside Data
      </div>
      <p className="text-xs text-muted-foreground">
        The timeseries editor fetches capacity factors and climate data from these services. Addresses must use https (http only for this machine).
      </p>
      {FIELDS.map((field) => {
        const value = stored[field.key];
        return (
          <div key={field.key} className="space-y-1.5">
            <div className="flex items-center gap-2 text-sm font-medium">
              {iconOf(field)}
              <span>{field.label}</span>
              {value && <Badge variant="secondary">{field.secret ? 'Configured' : value}</Badge>}
            </div>
            <div className="flex items-center gap-1">
              <Input
                aria-label={field.label}
                type={field.secret && !shown[field.key] ? 'password' : 'text'}
                autoComplete="off"
                placeholder={field.placeholder}
                value={edited[field.key] ?? ''}
                onChange={edit(field.key)}
              />
              {field.secret && (
                <IconButton label={shown[field.key] ? `Hide ${field.label}` : `Show ${field.label}`} onClick={() => setShown((s) => ({ ...s, [field.key]: !s[field.key] }))}>
                  {shown[field.key] ? <EyeOff /> : <Eye />}
                </IconButton>
              )}
              {value && (
                <IconButton label={`Clear ${field.label}`} onClick={() => clear(field.key)}>
                  <Trash2 />
                </IconButton>
              )}
            </div>
          </div>
        );
      })}
    </div>
  );
}
