// Tailwind reads its colours from the theme variables of src/index.css, so
// the light and dark themes switch by the "dark" class on the document.
import animate from 'tailwindcss-animate';

/** @type {import('tailwindcss').Config} */
const colour = (name) => `hsl(var(--${name}) / <alpha-value>)`;

export default {
  darkMode: 'class',
  content: ['./index.html', './src/**/*.{ts,tsx}'],
  theme: {
    extend: {
      colors: {
        border: colour('border'),
        input: colour('input'),
        ring: colour('ring'),
        background: colour('background'),
        foreground: colour('foreground'),
        primary: { DEFAULT: colour('primary'), foreground: colour('primary-foreground') },
        secondary: { DEFAULT: colour('secondary'), foreground: colour('secondary-foreground') },
        destructive: { DEFAULT: colour('destructive'), foreground: colour('destructive-foreground') },
        muted: { DEFAULT: colour('muted'), foreground: colour('muted-foreground') },
        accent: { DEFAULT: colour('accent'), foreground: colour('accent-foreground') },
        popover: { DEFAULT: colour('popover'), foreground: colour('popover-foreground') },
        card: { DEFAULT: colour('card'), foreground: colour('card-foreground') },
      },
      borderRadius: {
        lg: 'var(--radius)',
        md: 'calc(var(--radius) - 2px)',
        sm: 'calc(var(--radius) - 4px)',
      },
    },
  },
  plugins: [animate],
};
