// Network notes: one note per title, most recently updated first.
#include "api_commands/note_commands.h"

#include <gtest/gtest.h>

#include "db_utils/network_file_fixture.h"

namespace vt {
using namespace vt::api_commands;
using namespace vt::db;
namespace {

using test::answer;

// Saves notes and reads them back, both through the listing command and straight from the table. A
// save looks for the title within the network and then either rewrites that row or inserts a new
// one; the wording of an error tells which of the two was tried. note_row() puts updated_at last,
// so a test can cut it off at the final '|' and compare the rest exactly. It suits only rows
// without NULL in the joined columns, because one NULL makes the whole text NULL.
class NoteCommandsTest : public test::NetworkFileTest {
 protected:
  std::string notes() { return answer(get_network_notes(path, 1)); }
  std::string note_row(const std::string& title) {
    return text("SELECT id || '|' || content || '|' || note_type || '|' || priority || '|' || created_at || '|' || "
                "updated_at FROM network_notes WHERE title = '" +
                title + "'");
  }
};

TEST_F(NoteCommandsTest, SavingATitleAgainRewritesThatNote) {
  EXPECT_EQ(notes(), "[]");
  EXPECT_EQ(answer(get_network_notes(path, 77)), "[]");

  ASSERT_EQ(answer(save_network_note(path, 1, "Plan", "first", "todo")), "null");
  // Moves both times into the past, so the second save must leave created_at alone and visibly
  // renew updated_at.
  sql("UPDATE network_notes SET created_at = '2024-01-01 00:00:00', updated_at = '2024-01-01 00:00:00'");
  // Without a type the note becomes a plain "note" again.
  ASSERT_EQ(answer(save_network_note(path, 1, "Plan", "second", std::nullopt)), "null");
  EXPECT_EQ(count("SELECT COUNT(*) FROM network_notes"), 1);
  const std::string row = note_row("Plan");
  // The id is still 1, so the row was updated in place and not replaced by a new one.
  EXPECT_EQ(row.substr(0, row.rfind('|')), "1|second|note|0|2024-01-01 00:00:00");
  EXPECT_NE(row.substr(row.rfind('|') + 1), "2024-01-01 00:00:00");
}

TEST_F(NoteCommandsTest, TitlesCompareExactly) {
  // Case, a trailing blank and the empty title each make a separate note.
  for (const char* title : {"Plan", "plan", "Plan ", ""}) {
    ASSERT_EQ(answer(save_network_note(path, 1, title, "", std::nullopt)), "null") << title;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM network_notes"), 4);
  // quote() tells an empty text, shown as '', from a NULL, which it would show as NULL.
  EXPECT_EQ(text("SELECT quote(content) FROM network_notes WHERE title = ''"), "''");
}

TEST_F(NoteCommandsTest, ListsNewestUpdateFirstWithKeysInOrder) {
  // The older note is inserted first and gets id 1, so listing by id would give the opposite
  // order.
  sql("INSERT INTO network_notes (network_id, title, content, note_type, priority, created_at, updated_at) VALUES"
      " (1, 'old', NULL, 'info', -1, '2024-01-01 00:00:00', '2024-01-01 00:00:00'),"
      " (1, 'new', 'text', 'doc', 1, '2024-01-01 00:00:00', '2024-06-01 00:00:00')");
  EXPECT_EQ(notes(),
            R"([{"content":"text","created_at":"2024-01-01 00:00:00","id":2,"note_type":"doc","priority":1,)"
            R"("title":"new","updated_at":"2024-06-01 00:00:00"},)"
            R"({"content":null,"created_at":"2024-01-01 00:00:00","id":1,"note_type":"info","priority":-1,)"
            R"("title":"old","updated_at":"2024-01-01 00:00:00"}])");
  // Content may be null in the listing, but priority may not: this one row makes the whole listing
  // fail.
  sql("UPDATE network_notes SET priority = NULL WHERE title = 'old'");
  EXPECT_EQ(notes(), "Failed to process row: Invalid column type Null at index: 4, name: priority");
}

TEST_F(NoteCommandsTest, RefusedSavesChangeNothing) {
  ASSERT_EQ(answer(save_network_note(path, 1, "Plan", "kept", "todo")), "null");
  const std::string before = note_row("Plan");
  struct Case {
    std::string title;
    std::int64_t network_id;
    std::optional<std::string> type;
    std::string answer;
  };
  // An empty type is not the same as no type: it reaches the constraint and is refused, while
  // std::nullopt stands for "note". In the last case the type is fine and the unknown network is
  // what fails.
  const Case cases[] = {
      {"Plan", 1, "", "Failed to update note: CHECK constraint failed: valid_note_type"},
      {"Plan", 1, "memo", "Failed to update note: CHECK constraint failed: valid_note_type"},
      {"Fresh", 1, "memo", "Failed to insert note: CHECK constraint failed: valid_note_type"},
      {"Fresh", 99, std::nullopt, "Failed to insert note: FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title + " " + c.type.value_or("(none)"));
    EXPECT_EQ(answer(save_network_note(path, c.network_id, c.title, "changed", c.type)), c.answer);
  }
  // The comparison includes content, type and both times, so a refused update must not leave a
  // partial change.
  EXPECT_EQ(note_row("Plan"), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM network_notes"), 1);
}

}  // namespace
}  // namespace vt
