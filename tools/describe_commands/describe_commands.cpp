// Prints the command table's description, what `voltaryne invoke --describe`
// prints, from an executable that does not embed the page: the page's
// generated command types can then be brought up to date before the page
// itself builds (its type check compares its hand-written commands with them).
#include "lib/invoke.h"

int main() { return vt::run_describe(); }
