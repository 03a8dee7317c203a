// The page's root: one provider per concern, outermost first —
//   QueryClientProvider   the data-fetching layer (TanStack Query)
//   ThemeProvider         light or dark
//   TableStateProvider    the view state of every data table
//   NetworkProvider       open files, networks and the current network
//   ScenarioProvider      the current network's scenario
//   SelectionProvider     the components picked on the map or in a table
//   MainLayout            (with QueueJobManagerProvider inside)
import { QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import { useEffect, useState, type ReactNode } from 'react';
import { TableStateProvider } from '@/components/ui';
import { eventBus } from '@/events';
import { NetworkProvider, ScenarioProvider, useNetworkManager } from '@/features/network-manager';
import { connectQueryInvalidation, createQueryClient } from '@/lib/query';
import { SelectionProvider } from '@/state/selection';
import { ThemeProvider } from '@/state/theme';
import { MainLayout } from './layout/MainLayout';

function CurrentNetworkSelection({ children }: { children: ReactNode }) {
  const { currentNetworkKey } = useNetworkManager();
  return <SelectionProvider networkKey={currentNetworkKey}>{children}</SelectionProvider>;
}

export function AppProviders({ children, queryClient }: { children: ReactNode; queryClient?: QueryClient }) {
  const [client] = useState(() => queryClient ?? createQueryClient());
  useEffect(() => connectQueryInvalidation(client, eventBus), [client]);
  return (
    <QueryClientProvider client={client}>
      <ThemeProvider>
        <TableStateProvider>
          <NetworkProvider>
            <ScenarioProvider>
              <CurrentNetworkSelection>{children}</CurrentNetworkSelection>
            </ScenarioProvider>
          </NetworkProvider>
        </TableStateProvider>
      </ThemeProvider>
    </QueryClientProvider>
  );
}

export function App() {
  return (
    <AppProviders>
      <MainLayout />
    </AppProviders>
  );
}
