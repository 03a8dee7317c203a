// GeoJSON map layers stored in the network database.
import type { GeoJsonEntry, Id } from './records';

export interface GeoJsonCommands {
  /** Newest first. */
  list_geojson_entries: { args: { dbPath: string; networkId: Id }; result: GeoJsonEntry[] };
  /** The stored GeoJSON text. */
  get_geojson_data: { args: { dbPath: string; entryId: Id }; result: string };
  import_geojson_file: {
    args: { dbPath: string; networkId: Id; geojsonPath: string; name: string; description?: string };
    result: Id;
  };
  delete_geojson_entry: { args: { dbPath: string; entryId: Id }; result: null };
}
