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

// A capability's text without its padding marks ("$<5>"), which only tputs
// would act on.
std::string WithoutPadding(const char* value) {
  std::string text = value;
  for (std::size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
    std::size_t end = text.find('>', at);
    if (end == std::string::npos) break;
    text.erase(at, end + 1 - at);
  }
  return text;
}

bool HasString(const char* value) {
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

std::string StringCapability(const char* name) {
  const char* value = tigetstr(name);
  return HasString(value) ? WithoutPadding(value) : std::string();
}

// A string capability with one number put in (ich, ech); empty when the
// entry has none.
std::string CapabilityWith(const char* name, int number) {
  const char* value = tigetstr(name);
  if (!HasString(value)) return {};
  const char* filled = tiparm(value, number);
  return filled != nullptr ? WithoutPadding(filled) : std::string();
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
  facts.cursorNormal = StringCapability("cnorm");
  facts.autoMargins = tigetflag("am") == 1;
  facts.deferredWrap = tigetflag("xenl") == 1;
  facts.eraseInColor = tigetflag("bce") == 1;
  facts.enterInsert = StringCapability("smir");
  facts.leaveInsert = StringCapability("rmir");
  facts.insertOne = StringCapability("ich1");
  if (facts.insertOne.empty()) facts.insertOne = CapabilityWith("ich", 1);
  facts.eraseToLineEnd = StringCapability("el");
  facts.eraseTwo = CapabilityWith("ech", 2);
  // Nothing more is asked of the database: its memory goes back now.
  del_curterm(cur_term);
  return facts;
}

bool TerminalSpeaksCp437() { return SpeaksCp437(Environment("TERM"), LocaleName()); }
