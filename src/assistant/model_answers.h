// The assistant's answers about a network, as Markdown, from its ModelFacts:
// the summary of the whole network and the answer to each quick question.
// The same facts always give the same text.
#pragma once

#include <string>
#include <string_view>

#include "assistant/model_facts.h"
#include "foundation/result.h"

namespace vt::assistant {

// At most this many problems of one kind are listed by name; the rest are counted.
inline constexpr std::size_t kListedPerKind = 20;

std::string model_summary_markdown(const ModelFacts& facts);

// questionType: "component_counts", "has_timeseries", "validation_issues" or
// "optimization_readiness"; any other fails with "Unknown question type: {}".
Result<std::string> quick_answer_markdown(const ModelFacts& facts, std::string_view question_type);

}  // namespace vt::assistant
