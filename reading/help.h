// The command reference: every command with one example and what it does,
// and the ways a line can surprise.  Written once, for every front end: the
// page's ヘルプ panel shows the Japanese, `nuruka --help` lists the
// examples with the English (plain ASCII, for any terminal).
#ifndef NURUKA_READING_HELP_H_
#define NURUKA_READING_HELP_H_

#include <cstddef>
#include <string>

namespace nuruka {

struct HelpRow {
  const char* example;   // ASCII, as typed
  const char* japanese;  // UTF-8
  const char* english;   // ASCII
};

extern const HelpRow kHelpRows[];
extern const std::size_t kHelpRowCount;

// One surprise a line: UTF-8, no newline.
extern const char* const kHelpSurprises[];
extern const std::size_t kHelpSurpriseCount;

// The rows as "example\tjapanese\n", an empty line, then the surprises, a
// line each: what the page's panel shows.
std::string JapaneseHelpText();

// The rows as "  example   english\n": what `nuruka --help` adds.
std::string EnglishCommandList();

}  // namespace nuruka

#endif  // NURUKA_READING_HELP_H_
