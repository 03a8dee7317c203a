// Saving a chart: its drawn plot as a PNG image (html-to-image) and its
// data as a CSV file, each through the native save dialog and a file write.
// Shared by the kit's ChartCard and the result charts. Exports never throw:
// a failure ends in an alert, a cancelled dialog ends silently.
import { toPng } from 'html-to-image';
import { command } from '@/bridge';

/** The bytes of a data address's base64 part (after its first comma). */
export function dataUrlBytes(dataUrl: string): number[] {
  const binary = atob(dataUrl.slice(dataUrl.indexOf(',') + 1));
  const bytes = new Array<number>(binary.length);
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
    const path = await command('save_png_file_dialog', { defaultName: `${exportFilename}.png` });
    if (!path) {
      console.log('ℹ️ User cancelled file save dialog');
      return;
    }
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
    await command('write_binary_file', { path, data: dataUrlBytes(dataUrl) });
    console.log('💾 Image saved to:', path);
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
    const path = await command('save_csv_file_dialog', { defaultName: `${exportFilename}.csv` });
    if (!path) {
      console.log('ℹ️ User cancelled file save dialog');
      return;
    }
    await command('write_text_file', { path, content: makeCsv() });
    console.log('💾 CSV saved to:', path);
  } catch (error) {
    console.error('❌ Failed to save CSV:', error);
    window.alert('Failed to save CSV. Please try again.');
  }
}
