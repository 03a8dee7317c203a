// A Vite plugin answering one module made as the page is built: `id` (as
// imported, "virtual:…") is made by `make()` from the file `source`, which a
// change of sends the development server round again.
export function virtualModule(id, source, make) {
  const resolved = `\0${id}`;
  return {
    name: id.replace(/^virtual:/, ''),
    resolveId: (imported) => (imported === id ? resolved : undefined),
    load(loaded) {
      if (loaded !== resolved) return undefined;
      this.addWatchFile(source);
      return make();
    },
  };
}
