// The window's title names the version that `get_app_version` answers, not
// a constant; until the answer comes (or when it fails) the title is
// "Voltaryne".
import { useQuery } from '@tanstack/react-query';
import { useEffect } from 'react';
import { command } from '@/bridge';
import { queryKeys } from '@/lib/query';

export const PRODUCT_NAME = 'Voltaryne';

export function readAppVersion(): Promise<string> {
  return command('get_app_version');
}

export function windowTitle(version: string | undefined): string {
  return version ? `${PRODUCT_NAME} ${version}` : PRODUCT_NAME;
}

export function useWindowTitle(): string | undefined {
  const { data: version } = useQuery({ queryKey: queryKeys.appVersion(), queryFn: readAppVersion, staleTime: Infinity });
  useEffect(() => {
    document.title = windowTitle(version);
  }, [version]);
  return version;
}
