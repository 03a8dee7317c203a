// The assistant's provider and key, read once when the layout mounts: the
// provider from the local user settings, the key from the native key store
// (the desktop's keyring, or memory for this run where none runs). A key
// kept in the local settings by an earlier version is moved to the store and
// dropped from local storage. Changes are stored at once, but only after
// the stored values have been read.
import { useCallback, useEffect, useRef, useState } from 'react';
import { command } from '@/bridge';
import { loadLocalUserSettings, saveLocalUserSettings } from '@/events';

export interface AssistantKeyState {
  provider: string;
  apiKey: string;
  /** False when the key is kept for this run only (no keyring). */
  remembered: boolean;
  setProvider(provider: string): void;
  setApiKey(key: string): void;
}

export function useAssistantKey(): AssistantKeyState {
  const [provider, setProviderState] = useState('claude');
  const [apiKey, setApiKeyState] = useState('');
  const [remembered, setRemembered] = useState(true);
  const loaded = useRef(false);

  useEffect(() => {
    let live = true;
    void (async () => {
      const local = loadLocalUserSettings();
      let key = '';
      try {
        const stored = await command('get_assistant_api_key');
        key = stored.api_key ?? '';
        if (live) setRemembered(stored.remembered);
        if (!key && local.api_key) {
          key = local.api_key;
          const moved = await command('set_assistant_api_key', { apiKey: key });
          if (live) setRemembered(moved.remembered);
        }
        if (local.api_key !== undefined) saveLocalUserSettings(local);
      } catch (error) {
        console.error('Failed to load the assistant key:', error);
      }
      if (!live) return;
      setProviderState(local.api_provider ?? '');
      setApiKeyState(key);
      loaded.current = true;
    })();
    return () => {
      live = false;
    };
  }, []);

  const setProvider = useCallback((next: string) => {
    setProviderState(next);
    if (!loaded.current) return;
    try {
      saveLocalUserSettings({ ...loadLocalUserSettings(), api_provider: next });
    } catch (error) {
      console.error('Failed to save user settings:', error);
    }
  }, []);

  const setApiKey = useCallback((next: string) => {
    setApiKeyState(next);
    if (!loaded.current) return;
    command('set_assistant_api_key', { apiKey: next })
      .then((answer) => setRemembered(answer.remembered))
      .catch((error) => console.error('Failed to save user settings:', error));
  }, []);

  return { provider, apiKey, remembered, setProvider, setApiKey };
}
