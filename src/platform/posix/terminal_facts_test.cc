#include "platform/posix/terminal_facts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// TERM set for one test and put back afterwards.
class ScopedTerm {
 public:
  explicit ScopedTerm(const char* term) {
    const char* old = std::getenv("TERM");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TERM", term, 1);
  }
  ~ScopedTerm() {
    if (had_) {
      setenv("TERM", old_.c_str(), 1);
    } else {
      unsetenv("TERM");
    }
  }
  ScopedTerm(const ScopedTerm&) = delete;
  ScopedTerm& operator=(const ScopedTerm&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

// The right margin and the strings that place the last cell, read from the
// system's own terminfo entries (all of them in Debian's ncurses-base).
TEST(TerminalFacts, TheMarginAndInsertionFromRealEntries) {
  struct Case {
    const char* term;
    bool deferredWrap;
    bool eraseInColor;
    const char* insertOne;
    const char* enterInsert;
    const char* eraseTwo;
  };
  const Case cases[] = {
      {"xterm", true, true, "\x1b[1@", "\x1b[4h", "\x1b[2X"},
      {"ansi", false, false, "\x1b[1@", "", "\x1b[2X"},
      {"cons25", false, true, "\x1b[@", "", "\x1b[2X"},
      {"pcansi", false, false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    ScopedTerm term(c.term);
    TerminalFacts facts = GatherTerminalFacts(-1);
    ASSERT_TRUE(facts.entryFound);
    EXPECT_TRUE(facts.autoMargins);
    EXPECT_EQ(facts.deferredWrap, c.deferredWrap);
    EXPECT_EQ(facts.eraseInColor, c.eraseInColor);
    EXPECT_EQ(facts.insertOne, c.insertOne);
    EXPECT_EQ(facts.enterInsert, c.enterInsert);
    EXPECT_EQ(facts.eraseTwo, c.eraseTwo);
    EXPECT_EQ(facts.eraseToLineEnd, "\x1b[K");
  }
}

}  // namespace
