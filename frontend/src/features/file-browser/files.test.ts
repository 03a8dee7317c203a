import { describe, expect, it } from 'vitest';
import { databaseInJobMessage, folderOf, joinPath, orderEntries, sizeText } from './files';

describe('file browser rules', () => {
  it('lists folders, then database files, then the other shown files; hides unknown extensions', () => {
    const entries = [
      { name: 'notes.txt', type: 'file' as const, size: 10 },
      { name: 'README', type: 'file' as const, size: 10 },
      { name: 'b.csv', type: 'file' as const, size: 10 },
      { name: 'z', type: 'directory' as const, size: null },
      { name: 'a.db', type: 'file' as const, size: 10 },
    ];
    expect(orderEntries(entries).map((e) => e.name)).toEqual(['z', 'a.db', 'b.csv', 'README']);
  });

  it.each([
    [1536, '1.5 KB'],
    [512, '512 B'],
    [0, ''],
    [null, ''],
    [5 * 1024 ** 3, '5 GB'],
    [3 * 1024 ** 4, '3072 GB'],
  ])('size %s reads "%s"', (size, text) => expect(sizeText(size)).toBe(text));

  it.each([
    ['Import finished: saved to /data/out/grid.db', '/data/out/grid.db'],
    ['Network CREATED AT   C:\\models\\new.db.', 'C:\\models\\new.db'],
    ['output:/tmp/x.db', '/tmp/x.db'],
    ['saved to /tmp/x.dbx', null],
    ['done', null],
  ])('the database named in "%s" is %s', (message, path) => expect(databaseInJobMessage(message)).toBe(path));

  it('joins and splits paths with either separator', () => {
    expect(joinPath('/data', 'a.db')).toBe('/data/a.db');
    expect(joinPath('/', 'a.db')).toBe('/a.db');
    expect(folderOf('C:\\models\\grid.db')).toBe('C:\\models');
    expect(folderOf('/data/models/grid.db')).toBe('/data/models');
    expect(folderOf('grid.db')).toBeNull();
  });
});
