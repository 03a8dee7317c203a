import type { Plugin } from 'vite';

export declare function withoutClosingExport(code: string): string;
export declare function mapWorkerPlugin(): Plugin;
