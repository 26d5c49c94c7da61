// The tables of the editors' typed fields: each field takes a text and
// gives what it stored; each case names the box its text shows.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Typed_fields {

// The warning of a text of which pieces were left out, before the pieces.
inline const std::string ignored = "Syntax error; some elements may have been ignored: ";

// A field: applies the text and gives what it stored, leaving the
// application as it was.
using field = std::function<std::string(const std::string&)>;

struct typed_case {
  const char* field;
  std::string text;
  std::string stored;
  std::string warning;  // the text of the error box shown, "" for none
};

// Each case through its field; `answer_error` (a place for the text) sets
// the answer of the next error box.
inline void check(const std::map<std::string, field>& fields, const std::vector<typed_case>& cases,
                  const std::function<void(std::string*)>& answer_error) {
  for (const typed_case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + ": " + c.text);
    std::string error;
    if (!c.warning.empty()) answer_error(&error);
    EXPECT_EQ(fields.at(c.field)(c.text), c.stored);
    EXPECT_EQ(error, c.warning);
  }
}

}  // namespace Typed_fields
