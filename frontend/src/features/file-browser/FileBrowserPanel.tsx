import { FolderOpen } from 'lucide-react';
import { Placeholder } from '@/components/Placeholder';
import { Button } from '@/components/ui';

export function FileBrowserPanel({ onOpenDatabase }: { onOpenDatabase: () => void }) {
  return (
    <div className="flex h-full flex-col items-center pt-3">
      <Button size="sm" variant="outline" onClick={onOpenDatabase}>
        <FolderOpen /> Open database…
      </Button>
      <Placeholder compact title="Files" testId="file-browser-placeholder">
        A browser of the folders on this computer: open a network database with a double click, rename, delete and reveal
        files, and follow imports as they finish.
      </Placeholder>
    </div>
  );
}
