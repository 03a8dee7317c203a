// The page's entry: mounts the application into the element with id "root",
// in React's strict mode.
import React from 'react';
import ReactDOM from 'react-dom/client';
import { App } from '@/app/App';
import { installPageDialogs } from '@/bridge';
import './index.css';

installPageDialogs();

ReactDOM.createRoot(document.getElementById('root') as HTMLElement).render(
  <React.StrictMode>
    <App />
  </React.StrictMode>,
);
