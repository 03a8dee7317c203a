// Small helpers shared by every part of the page.
import { clsx, type ClassValue } from 'clsx';
import { twMerge } from 'tailwind-merge';

/**
 * Joins class values (strings, conditional maps, lists, empty values) and
 * resolves conflicting Tailwind classes so that the later one wins: a
 * caller's `h-8` replaces a widget's `h-9`.
 */
export function mergeClasses(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}

/** The short name every shadcn-style widget uses. */
export const cn = mergeClasses;

/** The part of a path after its last "/" or "\". */
export function baseName(path: string): string {
  const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return at < 0 ? path : path.slice(at + 1);
}

/** A folder and a name joined with "/" unless the folder already ends with a separator. */
export function joinPath(folder: string, name: string): string {
  if (folder.endsWith('/') || folder.endsWith('\\')) return folder + name;
  return `${folder}/${name}`;
}

/** Upper-cases the first letter. */
export function capitalise(text: string): string {
  return text.length === 0 ? text : text[0].toUpperCase() + text.slice(1);
}
