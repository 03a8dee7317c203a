// The page's entry: mounts the application into the element with id "root",
// in React's strict mode.
import React from 'react';
import ReactDOM from 'react-dom/client';
import { App } from '@/app/App';
import { installPageDialogs } from '@/bridge';
import './index.css';

installPageDialogs();

// The map is the view a page opens on: its code (the map library, its
// worker's code, the world atlas) is fetched and run while the rest of the
// page renders, not after the layout first asks for the map tab. The layout's
// own import of the same module then finds it loaded.
void import('@/features/map');

ReactDOM.createRoot(document.getElementById('root') as HTMLElement).render(
  <React.StrictMode>
    <App />
  </React.StrictMode>,
);
