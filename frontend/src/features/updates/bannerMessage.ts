// Which one message the update banner shows: the first that applies.
import type { UpdateCheckerState } from './useUpdateChecker';

export type BannerKind = 'restart' | 'error' | 'installing' | 'downloading' | 'checking' | 'available';

export interface BannerMessage {
  kind: BannerKind;
  text: string;
}

export interface BannerInputs {
  state: UpdateCheckerState;
  /** An update handle is held, to install. */
  hasHandle: boolean;
  restartHidden: boolean;
}

export function bannerMessage({ state, hasHandle, restartHidden }: BannerInputs): BannerMessage | null {
  if (state.updateInstalled && !restartHidden) return { kind: 'restart', text: `Update ${state.version} installed` };
  if (state.error) return { kind: 'error', text: `Update error: ${state.error}` };
  if (state.installing) return { kind: 'installing', text: 'Installing update...' };
  if (state.downloading) return { kind: 'downloading', text: `Downloading update ${state.version}...` };
  if (state.checking) return { kind: 'checking', text: 'Checking for updates...' };
  if (state.available && hasHandle) return { kind: 'available', text: `Update ${state.version} available` };
  return null;
}
