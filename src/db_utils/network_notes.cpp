// Network note rows.
#include "db_utils/network_notes.h"

#include "db_utils/column_reader.h"

namespace vt::db {

// Equal updated_at values have no second sort key, so their order is up to SQLite;
// CURRENT_TIMESTAMP counts whole seconds, so two quick edits can tie.
Result<std::vector<NetworkNote>, StagedError> load_network_notes(sqlite::Connection& db, std::int64_t network_id) {
  return staged_query_all(
      db,
      "SELECT id, title, content, note_type, priority, created_at, updated_at FROM network_notes "
      "WHERE network_id = ?1 ORDER BY updated_at DESC",
      sqlite::record<NetworkNote>(), network_id);
}

// No match is an empty optional, not an error, which lets a caller decide between
// update_network_note and insert_network_note.
Result<std::optional<std::int64_t>, sqlite::Error> find_network_note(sqlite::Connection& db, std::int64_t network_id,
                                                                     const std::string& title) {
  auto stmt = TRY(db.prepare("SELECT id FROM network_notes WHERE network_id = ?1 AND title = ?2"));
  TRY(stmt.bind_all(network_id, title));
  return stmt.query_optional(sqlite::column<std::int64_t>("id"));
}

// Title and priority stay. An id that matches no row changes nothing and still counts as success,
// since SQLite does not treat that as an error.
Result<void, sqlite::Error> update_network_note(sqlite::Connection& db, std::int64_t note_id,
                                                const std::string& content, const std::string& note_type) {
  return db.execute("UPDATE network_notes SET content = ?1, note_type = ?2, updated_at = CURRENT_TIMESTAMP "
                    "WHERE id = ?3",
                    content, note_type, note_id);
}

// Does not look for an existing note of this title; find_network_note is there for that. The
// timestamps are not given, so the columns' defaults apply.
Result<void, sqlite::Error> insert_network_note(sqlite::Connection& db, std::int64_t network_id,
                                                const std::string& title, const std::string& content,
                                                const std::string& note_type) {
  return db.execute("INSERT INTO network_notes (network_id, title, content, note_type, priority) "
                    "VALUES (?1, ?2, ?3, ?4, 0)",
                    network_id, title, content, note_type);
}

}  // namespace vt::db
