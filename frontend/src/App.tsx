// The page's root component.
import { StartupPage } from '@/features/startup/StartupPage';

export function App() {
  return <StartupPage />;
}
