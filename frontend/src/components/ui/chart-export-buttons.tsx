// A chart's two export buttons, "Export CSV" and "Export PNG": small outline
// buttons for a chart's header. Free of the chart library, so that a view
// drawing its own plot can use them without loading it.
import { Download, Image as ImageIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { Button } from './button';

export function ChartExportButtons({
  onCsv,
  onPng,
  csvIcon = <Download />,
  pngIcon = <ImageIcon />,
}: {
  onCsv: () => void;
  onPng: () => void;
  csvIcon?: ReactNode;
  pngIcon?: ReactNode;
}) {
  return (
    <div className="flex shrink-0 items-center gap-2">
      <Button variant="outline" size="sm" onClick={onCsv}>
        {csvIcon}
        Export CSV
      </Button>
      <Button variant="outline" size="sm" onClick={onPng}>
        {pngIcon}
        Export PNG
      </Button>
    </div>
  );
}
