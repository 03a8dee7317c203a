// The assistant's questions about the open model, answered from the network
// database: a summary of the whole network, and the four quick questions
// ("component_counts", "has_timeseries", "validation_issues",
// "optimization_readiness"). Each answer is Markdown, exact and the same for
// the same file every time; the page passes them to the language model as
// facts.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/command/command_table_fwd.h"
#include "foundation/json/record.h"
#include "foundation/result.h"

namespace vt::assistant {

struct QuickQuestionRequest {
  std::string dbPath;
  std::int64_t networkId = 0;
  std::string questionType;
};
VT_RECORD(QuickQuestionRequest, dbPath, networkId, questionType)

Result<std::string> get_model_summary(std::string db_path, std::int64_t network_id);
Result<std::string> answer_quick_question(QuickQuestionRequest request);

// Registers these two, the language-model call and the key commands.
void register_assistant_commands(CommandTable& table);

}  // namespace vt::assistant
