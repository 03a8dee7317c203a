// The front end's architecture rules, as one local ESLint plugin:
//
//   voltaryne/bridge-boundary     only src/bridge touches a transport: every
//                                 other file reaches the native side through
//                                 '@/bridge' (its index) alone; tests may also
//                                 use '@/bridge/fake'.
//   voltaryne/feature-boundary    no feature reaches into another feature's
//                                 internals: across features, and from outside
//                                 src/features, only a feature's index
//                                 ('@/features/<name>') is imported.
//   voltaryne/layer-boundary      the shared ground (components, lib, events,
//                                 state, bridge) never imports features or the
//                                 app shell; features never import the app shell.
//   voltaryne/lazy-heavy-views    the views that carry heavy libraries (map,
//                                 results, component tables, terminal) are
//                                 imported by the app shell only dynamically,
//                                 with import(), so they load with their tab.
import path from 'node:path';

const SRC = path.resolve(import.meta.dirname, '..', 'src');
const LAZY_FEATURES = new Set(['map', 'results', 'component-tables', 'terminal']);

/** The imported module as a path relative to src ("bridge/http"), or null for a package. */
function targetOf(file, source) {
  let absolute;
  if (source.startsWith('@/')) absolute = path.join(SRC, source.slice(2));
  else if (source.startsWith('.')) absolute = path.resolve(path.dirname(file), source);
  else return null;
  const relative = path.relative(SRC, absolute);
  if (relative.startsWith('..')) return null;
  return relative.split(path.sep).join('/').replace(/\.(tsx?|jsx?)$/, '').replace(/\/index$/, '');
}

function sourceOf(file) {
  const relative = path.relative(SRC, file);
  if (relative.startsWith('..')) return null;
  return relative.split(path.sep).join('/');
}

const isTest = (file) => /\.test\.(ts|tsx)$/.test(file);

/** Calls check(node, sourceText) for every static import and re-export. */
function eachImport(check) {
  return {
    ImportDeclaration: (node) => check(node, node.source.value),
    ExportNamedDeclaration: (node) => node.source && check(node, node.source.value),
    ExportAllDeclaration: (node) => check(node, node.source.value),
  };
}

const bridgeBoundary = {
  meta: { type: 'problem', messages: { inner: "Only src/bridge touches a transport: import '@/bridge' instead of '{{target}}'." } },
  create(context) {
    const file = context.filename;
    const from = sourceOf(file);
    if (from === null || from.startsWith('bridge/')) return {};
    return eachImport((node, source) => {
      const target = targetOf(file, source);
      if (target === null || !target.startsWith('bridge/')) return;
      // Tests and their support (src/test/) may install the fake bridge.
      if (target === 'bridge/fake' && (isTest(file) || from.startsWith('test/'))) return;
      context.report({ node, messageId: 'inner', data: { target: source } });
    });
  },
};

const featureBoundary = {
  meta: {
    type: 'problem',
    messages: { internal: "'{{target}}' is inside the feature '{{feature}}': import its index '@/features/{{feature}}'." },
  },
  create(context) {
    const file = context.filename;
    const from = sourceOf(file);
    if (from === null) return {};
    const own = from.startsWith('features/') ? from.split('/')[1] : null;
    return eachImport((node, source) => {
      const target = targetOf(file, source);
      if (target === null || !target.startsWith('features/')) return;
      const [, feature, ...rest] = target.split('/');
      if (feature === own || rest.length === 0) return;
      context.report({ node, messageId: 'internal', data: { target: source, feature } });
    });
  },
};

const SHARED = ['components/', 'lib/', 'events/', 'state/', 'bridge/'];

const layerBoundary = {
  meta: { type: 'problem', messages: { upward: "'{{from}}' must not import '{{target}}': imports go downward only, app → features → shared ground." } },
  create(context) {
    const file = context.filename;
    const from = sourceOf(file);
    if (from === null) return {};
    const shared = SHARED.some((p) => from.startsWith(p));
    const feature = from.startsWith('features/');
    if (!shared && !feature) return {};
    return eachImport((node, source) => {
      const target = targetOf(file, source);
      if (target === null) return;
      const upward = target === 'app' || target.startsWith('app/') || (shared && target.startsWith('features/'));
      if (upward) context.report({ node, messageId: 'upward', data: { from, target: source } });
    });
  },
};

const lazyHeavyViews = {
  meta: {
    type: 'problem',
    messages: { eager: "The view '{{feature}}' loads with its tab: use lazy(() => import('@/features/{{feature}}'))." },
  },
  create(context) {
    const file = context.filename;
    const from = sourceOf(file);
    if (from === null) return {};
    return {
      ImportDeclaration(node) {
        if (node.importKind === 'type') return;
        const target = targetOf(file, node.source.value);
        if (target === null || !target.startsWith('features/')) return;
        const feature = target.split('/')[1];
        if (!LAZY_FEATURES.has(feature) || from.startsWith(`features/${feature}/`)) return;
        context.report({ node, messageId: 'eager', data: { feature } });
      },
    };
  },
};

export default {
  meta: { name: 'voltaryne' },
  rules: {
    'bridge-boundary': bridgeBoundary,
    'feature-boundary': featureBoundary,
    'layer-boundary': layerBoundary,
    'lazy-heavy-views': lazyHeavyViews,
  },
};
