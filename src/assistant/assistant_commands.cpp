// The assistant's commands.
#include "assistant/assistant_commands.h"

#include "assistant/api_key.h"
#include "assistant/claude_client.h"
#include "assistant/model_answers.h"
#include "assistant/model_facts.h"
#include "db_utils/network_database.h"
#include "db_utils/network_model.h"
#include "foundation/command/dispatcher.h"

namespace vt::assistant {
namespace {

// Opens the database and loads the whole network anew on each call, so an answer reflects the file
// as it is then. Nothing is cached between questions.
Result<ModelFacts> read_facts(const std::string& db_path, std::int64_t network_id) {
  auto db = TRY(db::open_network_database(db_path));
  auto model = TRY(db::load_network_model(db, network_id, std::nullopt));
  return examine_network(model);
}

}  // namespace

Result<std::string> get_model_summary(std::string db_path, std::int64_t network_id) {
  return model_summary_markdown(TRY(read_facts(db_path, network_id)));
}

Result<std::string> answer_quick_question(QuickQuestionRequest request) {
  // The facts are read before the question type is looked at, so with both a bad file and an
  // unknown type the caller sees the file's error.
  auto facts = TRY(read_facts(request.dbPath, request.networkId));
  return TRY(quick_answer_markdown(facts, request.questionType));
}

// One call covers the model questions, the language-model call and the key commands.
void register_assistant_commands(CommandTable& table) {
  table.task("get_model_summary", {"dbPath", "networkId"}, &get_model_summary);
  table.task("answer_quick_question", {"request"}, &answer_quick_question);
  register_claude_commands(table);
  register_api_key_commands(table);
}

}  // namespace vt::assistant
