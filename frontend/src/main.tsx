// The page's entry: mounts the application into the element with id "root",
// in React's strict mode.
import React from 'react';
import ReactDOM from 'react-dom/client';
import { App } from '@/app/App';
import { installPageDialogs } from '@/bridge';
import './index.css';

installPageDialogs();

// The map is the view a page opens on: its code is fetched with the page's
// own (vite.config.ts) and run when the layout first renders it, and the map
// library's workers start now, beside the first rendering, as reading their
// code takes them the better part of a second (features/map/workers.ts).
void import('@/features/map/workers').then((workers) => workers.startMapWorkers());

ReactDOM.createRoot(document.getElementById('root') as HTMLElement).render(
  <React.StrictMode>
    <App />
  </React.StrictMode>,
);
