// ESLint (flat config): TypeScript's recommended rules, the rules of hooks,
// and the front end's architecture rules (eslint-rules/boundaries.js).
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';
import voltaryne from './eslint-rules/boundaries.js';

// Saves and opens go through lib/file-dialogs, which alone knows whether the
// system's dialogs exist (window) or the browser must do it (browser mode).
const FILE_DIALOGS_MESSAGE = 'Saves and opens go through @/lib/file-dialogs (saveFile, choosePath), which knows whether native dialogs exist.';
const NATIVE_FILE_DIALOGS = '/^(save_file_dialog|save_csv_file_dialog|save_png_file_dialog|open_file_dialog|select_folder)$/';

// A yes/no question is asked through the bridge, whose confirm answers with
// a promise (the native dialog cannot block the page).
const CONFIRM_MESSAGE = "Ask through confirm of @/bridge: `if (await confirm('Delete?'))`; it answers with a promise.";

// The heavy libraries live in the views that load with their tab.
const HEAVY_LIBRARIES = ['maplibre-gl', '@maptiler/*', 'recharts', 'html-to-image', 'xterm', '@xterm/*'];

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/', 'e2e/screenshots/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['src/**/*.{ts,tsx}'],
    languageOptions: { globals: globals.browser },
    plugins: { 'react-hooks': reactHooks, voltaryne },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'warn',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      '@typescript-eslint/consistent-type-imports': ['error', { fixStyle: 'inline-type-imports' }],
      'voltaryne/bridge-boundary': 'error',
      'voltaryne/feature-boundary': 'error',
      'voltaryne/layer-boundary': 'error',
      'voltaryne/lazy-heavy-views': 'error',
      // The page's own I/O goes through src/bridge.
      'no-restricted-globals': [
        'error',
        { name: 'fetch', message: 'HTTP goes through src/bridge (backendHttp, or the http_request command).' },
        { name: 'EventSource', message: 'Native events come through listen() of @/bridge.' },
        { name: 'WebSocket', message: 'The page talks to the native side through @/bridge only.' },
        { name: 'XMLHttpRequest', message: 'HTTP goes through src/bridge.' },
        { name: 'confirm', message: CONFIRM_MESSAGE },
      ],
      'no-restricted-properties': [
        'error',
        { object: 'window', property: 'webkit', message: "The window's message channel is the bridge's transport." },
        { object: 'window', property: 'fetch', message: 'HTTP goes through src/bridge.' },
        { object: 'window', property: 'confirm', message: CONFIRM_MESSAGE },
      ],
      'no-restricted-imports': [
        'error',
        {
          paths: [{ name: '@/bridge', importNames: ['dialog', 'hasNativeDialogs'], message: FILE_DIALOGS_MESSAGE }],
          patterns: [{ group: HEAVY_LIBRARIES, message: 'Heavy libraries are imported only inside the views that load with their tab.' }],
        },
      ],
      'no-restricted-syntax': [
        'error',
        { selector: `CallExpression[callee.name='command'][arguments.0.value=${NATIVE_FILE_DIALOGS}]`, message: FILE_DIALOGS_MESSAGE },
      ],
    },
  },
  {
    // The one module that knows whether the system's file dialogs exist.
    files: ['src/lib/file-dialogs.ts'],
    rules: { 'no-restricted-imports': 'off', 'no-restricted-syntax': 'off' },
  },
  {
    // The bridge is where the transports live.
    files: ['src/bridge/**'],
    rules: { 'no-restricted-globals': 'off', 'no-restricted-properties': 'off' },
  },
  {
    // The views that load with their tab may use their heavy libraries.
    files: ['src/features/map/**', 'src/features/results/**', 'src/features/terminal/**', 'src/components/ui/chart*.{ts,tsx}'],
    rules: { 'no-restricted-imports': ['error', { paths: [{ name: '@/bridge', importNames: ['dialog', 'hasNativeDialogs'], message: FILE_DIALOGS_MESSAGE }] }] },
  },
  {
    // Node scripts; the end-to-end tests also hold code that runs in the page.
    files: ['e2e/**/*.mjs', 'scripts/**/*.mjs', 'eslint-rules/**/*.js', '*.config.{js,ts}'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
