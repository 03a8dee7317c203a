// Saving a chart: its drawn plot as a PNG image (html-to-image) and its
// data as a CSV file, each through saveFile (the native save dialog in the
// window, a download in browser mode). Shared by the kit's ChartCard and the
// result charts. Exports never throw: a failure ends in an alert, a
// cancelled dialog ends silently.
import { toPng } from 'html-to-image';
import { saveFile } from '@/lib/file-dialogs';

/** The bytes of a data address's base64 part (after its first comma). */
export function dataUrlBytes(dataUrl: string): Uint8Array {
  const binary = atob(dataUrl.slice(dataUrl.indexOf(',') + 1));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Renders the element (the plot only) to a PNG and writes it where the user chooses. */
export async function exportChartPng(element: HTMLElement | null, exportFilename: string): Promise<void> {
  if (!element) {
    console.error('❌ Chart ref is null');
    window.alert('Chart reference not found. Please try again.');
    return;
  }
  try {
    const where = await saveFile({
      title: 'Save Chart as PNG',
      defaultName: `${exportFilename}.png`,
      filters: [{ name: 'PNG Images', extensions: ['png'] }],
      mimeType: 'image/png',
      content: async () => {
        const dataUrl = await toPng(element, {
          quality: 1,
          pixelRatio: 2,
          backgroundColor: '#ffffff',
          width: element.offsetWidth,
          height: element.offsetHeight,
          // The page's fonts are the system's: nothing to fetch and embed.
          skipFonts: true,
          style: { fontFamily: getComputedStyle(element).fontFamily },
        });
        return dataUrlBytes(dataUrl);
      },
    });
    if (where === null) console.log('ℹ️ User cancelled file save dialog');
    else console.log('💾 Image saved to:', where);
  } catch (error) {
    console.error('❌ Failed to save chart as image:', error);
    window.alert('Failed to save chart as image. Please try again.');
  }
}

/** Writes the CSV text made by `makeCsv` where the user chooses; `hasData` false only warns. */
export async function exportChartCsv(hasData: boolean, makeCsv: () => string, exportFilename: string): Promise<void> {
  if (!hasData) {
    console.warn('⚠️ No data to export');
    window.alert('No data to export');
    return;
  }
  try {
    const where = await saveFile({
      title: 'Save Chart Data as CSV',
      defaultName: `${exportFilename}.csv`,
      filters: [{ name: 'CSV Files', extensions: ['csv'] }],
      mimeType: 'text/csv;charset=utf-8',
      content: makeCsv,
    });
    if (where === null) console.log('ℹ️ User cancelled file save dialog');
    else console.log('💾 CSV saved to:', where);
  } catch (error) {
    console.error('❌ Failed to save CSV:', error);
    window.alert('Failed to save CSV. Please try again.');
  }
}
