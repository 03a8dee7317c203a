// The window's title names the version that `get_app_version` answers
//, not a constant. While the native side does not have that
// command yet ("Command get_app_version not found"), the shell's own
// version query answers instead, and failing that the title stays
// "Voltaryne".
import { useQuery } from '@tanstack/react-query';
import { useEffect } from 'react';
import { app, command, isCommandNotFound } from '@/bridge';
import { queryKeys } from '@/lib/query';

export const PRODUCT_NAME = 'Voltaryne';

export async function readAppVersion(): Promise<string> {
  try {
    return await command('get_app_version');
  } catch (error) {
    if (!isCommandNotFound(error, 'get_app_version')) throw error;
    return app.getVersion();
  }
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
