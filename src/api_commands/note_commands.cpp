// Network note commands.
#include "api_commands/note_commands.h"

#include "db_utils/network_database.h"

namespace vt::api_commands {

// Reads the notes of a network and saves one note under its title. Saving looks for a note with
// the same network and title, then updates the one found or inserts a new one, all inside one
// transaction. The errors carry a prefix that names the step that failed.
Result<std::vector<db::NetworkNote>> get_network_notes(std::string db_path, std::int64_t network_id) {
  auto db = TRY(db::open_network_database(db_path));
  static constexpr db::StagePrefixes kPrefixes{
      "Failed to prepare statement: ", "Failed to execute query: ", "Failed to process row: "};
  return TRY(db::load_network_notes(db, network_id).map_error(kPrefixes));
}

Result<void> save_network_note(std::string db_path, std::int64_t network_id, std::string title, std::string content,
                               std::optional<std::string> note_type) {
  auto db = TRY(db::open_network_database(db_path));
  // The default also applies to an update: saving an existing note without a type passes "note" as
  // its type.
  const std::string type = note_type.value_or("note");
  constexpr std::string_view kLookup = "Failed to check existing note: ";
  // The lookup and the write are one unit: two saves of one new title cannot
  // both insert, and a failed write leaves the table as it was.
  auto tx = TRY(sqlite::Transaction::begin(db).map_error(db::prefixed(kLookup)));
  const auto existing = TRY(db::find_network_note(db, network_id, title).map_error(db::prefixed(kLookup)));
  // Chosen before the write because the commit uses it too: if the commit fails, the message still
  // says whether an update or an insert was lost.
  const std::string_view write_prefix = existing ? "Failed to update note: " : "Failed to insert note: ";
  if (existing) {
    TRY(db::update_network_note(db, *existing, content, type).map_error(db::prefixed(write_prefix)));
  } else {
    TRY(db::insert_network_note(db, network_id, title, content, type).map_error(db::prefixed(write_prefix)));
  }
  // The write counts from here on. The TRY exits above leave the function before this line, with
  // the transaction uncommitted.
  TRY(tx.commit().map_error(db::prefixed(write_prefix)));
  return {};
}

void register_note_commands(CommandTable& table) {
  table.task("get_network_notes", {"dbPath", "networkId"}, &get_network_notes);
  table.task("save_network_note", {"dbPath", "networkId", "title", "content", "noteType"}, &save_network_note);
}

}  // namespace vt::api_commands
