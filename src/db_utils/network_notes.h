// Notes on a network: the rows of `network_notes`, one note per title as far
// as the note commands are concerned.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db_utils/query_stage.h"
#include "db_utils/sqlite.h"
#include "foundation/json/record.h"

namespace vt::db {

// One note as the front end lists it; the fields stand in the byte order of
// their keys, which is the order the page has always received them in.
struct NetworkNote {
  std::optional<std::string> content;
  std::string created_at;
  std::int64_t id = 0;
  std::string note_type;
  std::int64_t priority = 0;
  std::string title;
  std::string updated_at;
};
VT_RECORD(NetworkNote, content, created_at, id, note_type, priority, title, updated_at)

// The network's notes, most recently updated first.
Result<std::vector<NetworkNote>, StagedError> load_network_notes(sqlite::Connection& db, std::int64_t network_id);

// The id of the first note of the network with exactly this title.
Result<std::optional<std::int64_t>, sqlite::Error> find_network_note(sqlite::Connection& db, std::int64_t network_id,
                                                                     const std::string& title);

// Replaces a note's content and type and moves its updated_at to now.
Result<void, sqlite::Error> update_network_note(sqlite::Connection& db, std::int64_t note_id,
                                                const std::string& content, const std::string& note_type);

// Adds a note of priority 0.
Result<void, sqlite::Error> insert_network_note(sqlite::Connection& db, std::int64_t network_id,
                                                const std::string& title, const std::string& content,
                                                const std::string& note_type);

}  // namespace vt::db
