// A bar across the top of the page while the page cannot reach Voltaryne
// (browser mode only: the window's page is always connected). It says when
// the server is gone, when the tab's address lacks the launch's token, and
// when its token is from an earlier launch,
// and, for a moment, that the connection is back; then every view reloads
// what it shows, since events may have been missed meanwhile.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { listen, NATIVE_EVENTS, type NativeEventPayloads } from '@/bridge';
import { cn } from '@/lib/utils';

type Shown = 'lost' | 'missing' | 'refused' | 'back';

const TEXT: Record<Shown, string> = {
  lost: 'Voltaryne has stopped. This tab connects again when it runs on the same address; until then nothing can be loaded or saved.',
  missing:
    'This tab’s address lacks the token of this launch of Voltaryne. Open the address that `voltaryne serve` printed (it ends in #token=…), or paste it into this tab.',
  refused:
    'This tab’s address is from an earlier launch of Voltaryne. Paste the address that `voltaryne serve` printed into this tab to go on.',
  back: 'Connected to Voltaryne again.',
};

/** How long the "connected again" note stays. */
const BACK_NOTE_MS = 4000;

export function ConnectionBanner() {
  const [shown, setShown] = useState<Shown | null>(null);
  const queryClient = useQueryClient();

  useEffect(() => {
    let troubled = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stop = listen<NativeEventPayloads['bridge://connection']>(NATIVE_EVENTS.CONNECTION, ({ payload }) => {
      clearTimeout(timer);
      if (payload.state !== 'connected') {
        troubled = true;
        setShown(payload.state);
        return;
      }
      if (!troubled) return;
      troubled = false;
      setShown('back');
      void queryClient.invalidateQueries();
      timer = setTimeout(() => setShown(null), BACK_NOTE_MS);
    });
    return () => {
      clearTimeout(timer);
      void stop.then((unlisten) => unlisten());
    };
  }, [queryClient]);

  if (!shown) return null;
  return (
    <div
      role={shown === 'back' ? 'status' : 'alert'}
      data-testid="connection-banner"
      data-state={shown}
      className={cn(
        'shrink-0 border-b px-4 py-1.5 text-center text-xs font-medium',
        shown === 'back'
          ? 'border-emerald-500/40 bg-emerald-500/15 text-emerald-700 dark:text-emerald-300'
          : 'border-destructive/40 bg-destructive/15 text-destructive',
      )}
    >
      {TEXT[shown]}
    </div>
  );
}
