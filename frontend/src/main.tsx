// The page's entry: mounts the application into the element with id "root",
// in React's strict mode.
import React from 'react';
import ReactDOM from 'react-dom/client';
import { App } from '@/app/App';
import { installPageDialogs } from '@/bridge';
import './index.css';

installPageDialogs();

// The map is the view a page opens on: its code is fetched with the page's
// own (vite.config.ts) and run when the layout first renders it. The map
// library's workers start first, before the page's first rendering: each
// compiles half a megabyte of code before it can lay out a tile, which they
// do on other cores while the page renders (features/map/workers.ts). Their
// code is fetched beside the entry's, so waiting for it costs no more than a
// turn of the event loop; the page renders whether they started or not.
void import('@/features/map/workers')
  .then((workers) => workers.startMapWorkers())
  .catch((error: unknown) => console.error("The map's workers could not be started:", error))
  .finally(() =>
    ReactDOM.createRoot(document.getElementById('root') as HTMLElement).render(
      <React.StrictMode>
        <App />
      </React.StrictMode>,
    ),
  );
