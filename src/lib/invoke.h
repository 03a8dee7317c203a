// `voltaryne invoke`: calls commands through the same dispatcher and argument
// rules as the page, for tests, scripts and benchmarks.
//
// `voltaryne invoke NAME [ARGS_JSON]` calls one command. Standard output gets
// exactly one line: the answer as JSON (the result, or the error text as a
// JSON string). Exit status: 0 for a success, 1 for an error answer, 2 for a
// usage error.
//
// `voltaryne invoke --session` reads one command per line on standard input,
// "NAME ARGS_JSON" (ARGS_JSON optional, an empty object when left out; blank
// lines are skipped), runs them one after another and answers each with one
// line on standard output: {"ok":true,"answer":RESULT} or
// {"ok":false,"error":"TEXT"}; a line whose ARGS_JSON is not JSON is answered
// {"ok":false,"error":"ARGS_JSON is not valid JSON: ...","usage":true}.
// Managed services (the analysis backend above all) live on between
// commands; at the end of input they are stopped as a window close stops
// them, and the session exits with 0.
//
// In both forms events go to standard error as "event NAME PAYLOAD_JSON"
// lines, and so do log records and the commands' progress lines.
#pragma once

namespace vt {

int run_invoke(int argc, char** argv);

// `voltaryne invoke --describe`: every registered command, its argument keys
// and types, its answer's type and the records they name, as one JSON document.
int run_describe();

}  // namespace vt
