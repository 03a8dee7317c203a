// The chat tab's "API Configuration" popover: the provider and the key.
import { KeyRound } from 'lucide-react';
import { IconButton, Input, Popover, PopoverContent, PopoverTrigger, Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui';
import type { AssistantKeyState } from './useAssistantKey';

const PROVIDERS = [
  { value: 'claude', label: 'Claude', disabled: false },
  { value: 'gpt', label: 'GPT', disabled: true },
  { value: 'gemini', label: 'Gemini', disabled: true },
];

export function ApiConfigPopover({ settings }: { settings: AssistantKeyState }) {
  const label = PROVIDERS.find((p) => p.value === settings.provider)?.label ?? '';
  return (
    <Popover>
      <PopoverTrigger asChild>
        <IconButton label="API Key">
          <KeyRound />
        </IconButton>
      </PopoverTrigger>
      <PopoverContent align="end" className="w-80 space-y-3 p-4" data-testid="api-config">
        <div>
          <h3 className="text-sm font-semibold">API Configuration</h3>
          <p className="text-xs text-muted-foreground">Set the provider and API key for the assistant.</p>
        </div>
        <div className="grid grid-cols-[70px_1fr] items-center gap-2 text-sm">
          <span>Provider</span>
          <Select value={settings.provider} onValueChange={settings.setProvider}>
            <SelectTrigger aria-label="Provider" className="h-8">
              <SelectValue placeholder="Select provider" />
              {label && <span className="sr-only">{label}</span>}
            </SelectTrigger>
            <SelectContent>
              {PROVIDERS.map((p) => (
                <SelectItem key={p.value} value={p.value} disabled={p.disabled}>
                  {p.label}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
          <span>API Key</span>
          <Input
            type="password"
            aria-label="API Key"
            placeholder="Enter your API key"
            className="h-8"
            value={settings.apiKey}
            onChange={(e) => settings.setApiKey(e.target.value)}
          />
        </div>
        {!settings.remembered && (
          <p data-testid="key-not-remembered" className="text-xs text-amber-600 dark:text-amber-400">
            No keyring is available: the key is kept for this run only and will not be remembered.
          </p>
        )}
      </PopoverContent>
    </Popover>
  );
}
