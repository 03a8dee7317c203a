// The page's entry: mounts the application into the element with id "root",
// in React's strict mode.
import React, { useLayoutEffect } from 'react';
import ReactDOM from 'react-dom/client';
import { App } from '@/app/App';
import { installPageDialogs } from '@/bridge';
import './index.css';

installPageDialogs();

// The map is the view a page opens on: its code is fetched with the page's
// own (vite.config.ts) and run when the layout first renders it. The map
// library's workers start as soon as the page's first rendering is in the
// document (before it is painted): each compiles half a megabyte of code
// before it can lay out a tile, which they do on other cores while the page
// is painted and the map's code runs (features/map/workers.ts). Started
// before the first rendering, they slowed it; started after the map's code
// had run, they were not ready for its first tile.
const mapWorkers = import('@/features/map/workers');
mapWorkers.catch((error: unknown) => console.error("The map's workers could not be started:", error));

function StartMapWorkers() {
  useLayoutEffect(() => {
    void mapWorkers.then((workers) => workers.startMapWorkers()).catch(() => {});
  }, []);
  return null;
}

ReactDOM.createRoot(document.getElementById('root') as HTMLElement).render(
  <React.StrictMode>
    <App />
    <StartMapWorkers />
  </React.StrictMode>,
);
