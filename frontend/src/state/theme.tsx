// The theme: "light" at start; a change puts the
// class "light" or "dark" on the document element, which selects the colour
// variables of the style sheet, and asks the window for the same theme.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { appWindow, type Theme } from '@/bridge';

export interface ThemeState {
  theme: Theme;
  setTheme(theme: Theme): void;
  toggleTheme(): void;
}

const ThemeContext = createContext<ThemeState | null>(null);

/**
 * Puts the theme's class on the root. Colour transitions are held off for
 * the switch itself, so that the whole page changes at once instead of each
 * control fading on its own.
 */
export function applyThemeClass(root: HTMLElement, theme: Theme): void {
  root.classList.add('theme-switching');
  root.classList.remove(theme === 'dark' ? 'light' : 'dark');
  root.classList.add(theme);
  void getComputedStyle(root).color; // the new colours apply now, without transitions
  const release = () => root.classList.remove('theme-switching');
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => requestAnimationFrame(release));
  else release();
}

export function ThemeProvider({ children, initial = 'light' }: { children: ReactNode; initial?: Theme }) {
  const [theme, setTheme] = useState<Theme>(initial);

  useEffect(() => {
    applyThemeClass(document.documentElement, theme);
    appWindow.setTheme(theme).catch((error) => console.warn('⚠️ [Theme] Failed to set the window theme:', error));
  }, [theme]);

  const toggleTheme = useCallback(() => setTheme((t) => (t === 'dark' ? 'light' : 'dark')), []);
  const value = useMemo(() => ({ theme, setTheme, toggleTheme }), [theme, toggleTheme]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeState {
  const value = useContext(ThemeContext);
  if (!value) throw new Error('useTheme must be used within a ThemeProvider');
  return value;
}
