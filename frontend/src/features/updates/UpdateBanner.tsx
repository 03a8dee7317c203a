// The update banner (`UpdateBanner`): a strip across the top of the main
// layout. When the layout starts it asks the updater for a newer release;
// it then offers to install it, shows the download's progress, and offers to
// restart once the update is installed. One message at a time; without one
// the strip is absent.
import { Loader2 } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { listen, NATIVE_EVENTS, type NativeEventPayloads, type UpdateHandle } from '@/bridge';
import { Button } from '@/components/ui';
import { cn } from '@/lib/utils';
import { bannerMessage, type BannerKind } from './bannerMessage';
import { progressText } from './progress';
import { useUpdateChecker } from './useUpdateChecker';

const BUSY: ReadonlySet<BannerKind> = new Set(['checking', 'downloading', 'installing']);
const NEUTRAL: ReadonlySet<BannerKind> = new Set(['error', 'checking']);

export function UpdateBanner() {
  const checker = useUpdateChecker();
  const { state } = checker;
  const [handle, setHandle] = useState<UpdateHandle | null>(null);
  const [restartHidden, setRestartHidden] = useState(false);

  // Once per layout, also when a development build mounts it twice.
  const checked = useRef(false);
  const { checkForUpdates } = checker;
  const check = useCallback(() => {
    checkForUpdates()
      .then((update) => setHandle(update))
      .catch((error) => console.error('Failed to check for updates:', error));
  }, [checkForUpdates]);
  useEffect(() => {
    if (checked.current) return;
    checked.current = true;
    check();
  }, [check]);

  // A tab that may not call Voltaryne (no token, or one of an earlier
  // launch) says so in the connection banner; the check's refusal is not an
  // update error. Once the tab is let in, the check runs again.
  const [shutOut, setShutOut] = useState(false);
  useEffect(() => {
    let wasShutOut = false;
    const stop = listen<NativeEventPayloads['bridge://connection']>(NATIVE_EVENTS.CONNECTION, ({ payload }) => {
      const now = payload.state === 'missing' || payload.state === 'refused';
      if (wasShutOut && payload.state === 'connected') check();
      if (payload.state !== 'lost') wasShutOut = now;
      setShutOut(now);
    });
    return () => void stop.then((unlisten) => unlisten());
  }, [check]);

  const message = bannerMessage({ state, hasHandle: handle !== null, restartHidden });
  if (!message || (shutOut && message.kind === 'error')) return null;

  const install = () => {
    if (!handle) return;
    setHandle(null);
    setRestartHidden(false);
    checker.downloadAndInstall(handle).catch((error) => console.error('Failed to install update:', error));
  };
  const restart = async () => {
    if (!(await checker.restartApp())) setRestartHidden(true);
  };
  const later = () => {
    checker.dismissRestartPrompt();
    setRestartHidden(true);
  };

  return (
    <div
      role={message.kind === 'error' ? 'alert' : 'status'}
      data-testid="update-banner"
      data-kind={message.kind}
      className={cn(
        'shrink-0 border-b px-4 py-1.5 text-xs',
        NEUTRAL.has(message.kind)
          ? 'border-border bg-muted text-muted-foreground'
          : 'border-primary/30 bg-primary/10 text-primary',
      )}
    >
      <div className="flex items-center gap-2">
        {BUSY.has(message.kind) && <Loader2 aria-hidden className="size-3.5 shrink-0 animate-spin" />}
        <span data-testid="update-message" className="min-w-0 flex-1 truncate font-medium">
          {message.text}
        </span>
        {message.kind === 'available' && !state.downloading && !state.installing && (
          <Button size="sm" className="h-6 px-2 text-xs" onClick={install}>
            Install Now
          </Button>
        )}
        {message.kind === 'restart' && (
          <>
            <Button size="sm" className="h-6 px-2 text-xs" onClick={() => void restart()}>
              Restart Now
            </Button>
            <Button size="sm" variant="outline" className="h-6 px-2 text-xs" onClick={later}>
              Later
            </Button>
          </>
        )}
      </div>
      {state.downloading && state.progress > 0 && (
        <div data-testid="update-progress" className="mt-1">
          <div className="flex justify-between font-mono text-[11px]">
            <span>Downloading...</span>
            <span>{progressText(state)}</span>
          </div>
          <div className="mt-0.5 h-1 overflow-hidden rounded bg-primary/20">
            <div className="h-full bg-primary transition-[width]" style={{ width: `${Math.min(state.progress, 100)}%` }} />
          </div>
        </div>
      )}
    </div>
  );
}
