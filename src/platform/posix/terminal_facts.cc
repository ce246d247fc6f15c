// The terminal's facts on POSIX systems: TERM and the locale from the
// environment, the capabilities from the terminfo database.
#include "platform/posix/terminal_facts.h"

#include <cstdlib>
#include <string>

// term.h defines many short macros (lines, columns ...); it is included
// last and used only below.
#include <term.h>

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// The locale that decides the character set: the first of these that is set
// and not empty, as the C library takes it.
std::string LocaleName() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::string value = Environment(name);
    if (!value.empty()) return value;
  }
  return {};
}

// A string capability without its padding marks ("$<5>"), which only
// tputs would act on.
std::string StringCapability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string text = value;
  for (std::size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
    std::size_t end = text.find('>', at);
    if (end == std::string::npos) break;
    text.erase(at, end + 1 - at);
  }
  return text;
}

}  // namespace

TerminalFacts GatherTerminalFacts(int fd) {
  TerminalFacts facts;
  facts.term = Environment("TERM");
  facts.locale = LocaleName();
  if (facts.term.empty()) return facts;
  int status = 0;
  // With a status to fill in, setupterm prints nothing and never exits; it
  // gives 0 (OK) and a status of 1 when it found the entry.
  if (setupterm(facts.term.c_str(), fd, &status) != 0 || status != 1) return facts;
  facts.entryFound = true;
  facts.colors = tigetnum("colors");
  facts.cursorAddressing = !StringCapability("cup").empty();
  facts.acsc = StringCapability("acsc");
  facts.enableLineDrawing = StringCapability("enacs");
  facts.enterLineDrawing = StringCapability("smacs");
  facts.leaveLineDrawing = StringCapability("rmacs");
  facts.keypadOn = StringCapability("smkx");
  facts.keypadOff = StringCapability("rmkx");
  // Nothing more is asked of the database: its memory goes back now.
  del_curterm(cur_term);
  return facts;
}

bool TerminalSpeaksCp437() { return SpeaksCp437(Environment("TERM"), LocaleName()); }
