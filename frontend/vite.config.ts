// Build and unit-test configuration of the front end. The build output in
// dist/ is embedded into the executable, every file of it (tools/embed_assets):
// the page, one style sheet, the entry script and one chunk per view that
// loads with its tab (the map, the tables, the results, the terminal), and
// the files of public/ copied as they are.
import { fileURLToPath } from 'node:url';
import type { OutputBundle, OutputChunk } from 'rollup';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import { mapWorkerPlugin } from './scripts/map-worker.mjs';
import { worldTilePlugin } from './scripts/world-tile.mjs';

/**
 * The map, the view the page opens on, is fetched with the page's own code
 * (modulepreload links, which fetch and compile without running): by the
 * time the layout first asks for it, its code is at hand, where fetched only
 * then it arrived after the first paint. Its style sheet likewise.
 */
function preloadMapView(): Plugin {
  const isMapView = (chunk: OutputBundle[string]): chunk is OutputChunk =>
    chunk.type === 'chunk' && /\/src\/features\/map\/index\.ts$/.test(chunk.facadeModuleId ?? '');
  return {
    name: 'voltaryne-preload-map-view',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html, context) {
        const bundle = context.bundle;
        const view = bundle && Object.values(bundle).find(isMapView);
        if (!bundle || !view) throw new Error('the map view has no chunk of its own');
        const scripts = new Set<string>();
        const sheets = new Set<string>();
        const visit = (chunk: OutputChunk) => {
          if (scripts.has(chunk.fileName)) return;
          scripts.add(chunk.fileName);
          for (const sheet of chunk.viteMetadata?.importedCss ?? []) sheets.add(sheet);
          for (const name of chunk.imports) {
            const next = bundle[name];
            if (next?.type === 'chunk') visit(next);
          }
        };
        visit(view);
        const missing = (file: string) => !html.includes(`/${file}"`);
        // Smallest first: the map library's workers (a chunk of their own) start from the page's entry.
        const size = (file: string) => (bundle[file] as OutputChunk).code.length;
        return [
          ...[...scripts].filter(missing).sort((a, b) => size(a) - size(b)).map((file) => ({ tag: 'link', attrs: { rel: 'modulepreload', crossorigin: true, href: `/${file}` }, injectTo: 'head' as const })),
          ...[...sheets].filter(missing).map((file) => ({ tag: 'link', attrs: { rel: 'stylesheet', crossorigin: true, href: `/${file}` }, injectTo: 'head' as const })),
        ];
      },
    },
  };
}

export default defineConfig({
  plugins: [preloadMapView(), mapWorkerPlugin(), worldTilePlugin(fileURLToPath(new URL('./src/features/map/base-map/ne-110m.json', import.meta.url)))],
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  esbuild: { jsx: 'automatic' },
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    target: 'es2021',
    assetsInlineLimit: 0,
    sourcemap: false,
    rollupOptions: {
      output: {
        // The libraries of the first paint in a few chunks that the page
        // fetches side by side (modulepreload): browser mode's server
        // compresses each response on its own, so several smaller ones
        // arrive sooner than one large one.
        manualChunks(id) {
          // The map library's worker code (half a megabyte of text), which
          // the entry hands to the workers it starts: fetched beside the
          // entry rather than inside it.
          if (/\/features\/map\/(workers|worldTile)\.ts$|voltaryne-map-worker$|voltaryne-world-tile$/.test(id)) return 'workers';
          if (!id.includes('node_modules')) return undefined;
          if (/node_modules\/(react|react-dom|scheduler)\//.test(id)) return 'react';
          if (/@tanstack\/(react-query|query-core)\//.test(id)) return 'query';
          if (/@radix-ui|@floating-ui|react-remove-scroll|react-style-singleton|use-callback-ref|use-sidecar|aria-hidden|get-nonce|detect-node-es|tslib/.test(id)) return 'radix';
          if (/react-resizable-panels|tailwind-merge|clsx|class-variance-authority|lucide-react|cmdk/.test(id)) return 'kit';
          return undefined;
        },
      },
      onwarn(warning, warn) {
        // Radix marks its modules "use client" for server rendering; a
        // single-page bundle has no use for the directive.
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE' && warning.message.includes('use client')) return;
        warn(warning);
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    // Generous limits, set here once for every test: on a loaded two-core
    // machine a test that passes alone can take several times as long.
    // The waits of Testing Library's findBy/waitFor are set in the setup file.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
