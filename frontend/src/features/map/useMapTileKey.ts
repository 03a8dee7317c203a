// The user's MapTiler key, which decides the base map (the tile service's
// style with it, the built-in offline style without): read as the map's code
// loads (the map is not made before it is read), read again when the settings
// are saved, and saved from the map's own prompt.
import { useEffect, useState } from 'react';
import { command } from '@/bridge';
import { onWindowEvent } from '@/events';

const readKey = () => command('get_user_setting', { key: 'maptiler_api_key' });
let keyAhead: Promise<string> | null = null;
if (typeof Worker !== 'undefined') {
  keyAhead = readKey();
  // Answered where the map reads it; not an unhandled rejection meanwhile.
  keyAhead.catch(() => {});
  // A key changed before the map is made is read again.
  onWindowEvent('settings-updated', () => {
    keyAhead = null;
  });
}

export interface MapTileKey {
  /** The key; empty without one. */
  apiKey: string;
  /** Whether the key has been read (the map waits for it). */
  keyRead: boolean;
  /** Whether the prompt for a key is open. */
  keyPrompt: boolean;
  setKeyPrompt(open: boolean): void;
  saveKey(key: string): Promise<void>;
}

export function useMapTileKey(): MapTileKey {
  const [apiKey, setApiKey] = useState('');
  const [keyRead, setKeyRead] = useState(false);
  const [keyPrompt, setKeyPrompt] = useState(false);
  useEffect(() => {
    const read = (initial: boolean) => {
      const reading = (initial && keyAhead) || readKey();
      keyAhead = null;
      return reading
        .then((value) => {
          const key = value.trim();
          if (key) setApiKey(key);
        })
        .catch(() => {
          // No setting (or no settings store): no key, the offline map.
          if (!initial) setApiKey('');
        })
        .finally(() => setKeyRead(true));
    };
    void read(true);
    return onWindowEvent('settings-updated', () => void read(false));
  }, []);
  const saveKey = async (key: string) => {
    await command('set_user_setting', { key: 'maptiler_api_key', value: key });
    setApiKey(key);
    setKeyPrompt(false);
  };
  return { apiKey, keyRead, keyPrompt, setKeyPrompt, saveKey };
}
