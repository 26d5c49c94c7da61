// Driving a user-code editor window from a test: its text, buttons and
// menu entries found by their texts.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace Code_editor_test {

inline std::vector<std::string> descendants(const std::string& w) {
  std::vector<std::string> out{w};
  for (const auto& c : Tcltk::children(w)) {
    auto sub = descendants(c);
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

inline std::string text_of(const std::string& top) { return *Gui_test::find_widget(top, "Text"); }

inline std::string button(const std::string& top, const std::string& label) {
  auto b = Gui_test::find_widget(top, "Button", "-text", label);
  EXPECT_TRUE(b.has_value()) << label;
  return b.value_or("");
}

// The menu of the window that has an entry of that label.
inline std::string menu_with(const std::string& top, const std::string& label) {
  for (const auto& w : descendants(top)) {
    if (Tcltk::widget_class(w) != "Menu") continue;
    const auto last = Tcltk::call(w, "index", "end");
    if (last == "none") continue;
    for (std::int64_t i = 0; i <= Tcltk::to_int(last); ++i)
      if (Tcltk::call(w, "type", i) != "separator" && Tcltk::call(w, "entrycget", i, "-label") == label) return w;
  }
  ADD_FAILURE() << "no menu entry " << label;
  return "";
}

inline void invoke(const std::string& top, const std::string& label) {
  const std::string m = menu_with(top, label);
  for (std::int64_t i = 0; i <= Tcltk::to_int(Tcltk::call(m, "index", "end")); ++i)
    if (Tcltk::call(m, "type", i) != "separator" && Tcltk::call(m, "entrycget", i, "-label") == label) {
      Tcltk::call(m, "invoke", i);
      return;
    }
}

inline std::string menubutton(const std::string& top, const std::string& label) {
  return Gui_test::find_widget(top, "Menubutton", "-text", label).value_or("");
}

// Runs the press binding of the "Type of Processor" menu button and gives
// the labels of its menu.
inline std::vector<std::string> press_type_menu(const std::string& top) {
  const std::string mb = menubutton(top, "Type of Processor");
  Tcltk::eval(Tcltk::call("bind", mb, "<ButtonPress>"));
  const std::string m = Tcltk::call(mb, "cget", "-menu");
  std::vector<std::string> labels;
  for (std::int64_t i = 0; i <= Tcltk::to_int(Tcltk::call(m, "index", "end")); ++i)
    labels.push_back(Tcltk::call(m, "type", i) == "separator" ? "-" : Tcltk::call(m, "entrycget", i, "-label"));
  return labels;
}

inline void pick_type(const std::string& top, const std::string& label) {
  const std::string m = Tcltk::call(menubutton(top, "Type of Processor"), "cget", "-menu");
  for (std::int64_t i = 0; i <= Tcltk::to_int(Tcltk::call(m, "index", "end")); ++i)
    if (Tcltk::call(m, "type", i) == "checkbutton" && Tcltk::call(m, "entrycget", i, "-label") == label)
      Tcltk::call(m, "invoke", i);
}

inline void set_text(const std::string& top, const std::string& s) {
  const std::string t = text_of(top);
  Tcltk::call(t, "delete", "1.0", "end");
  Tcltk::call(t, "insert", "end", s);
  Gui_test::press_key(t, "<KeyPress-Shift_L>");  // a key: the text may have changed
}

inline std::string get_text(const std::string& top) {
  const std::string t = text_of(top);
  return Tcltk::call(t, "get", "1.0", "end - 1 chars");
}

// An executable shell script in a scratch directory; its path.
inline std::string script(const std::string& dir, const std::string& name, const std::string& body) {
  const std::string path = dir + "/" + name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

}  // namespace Code_editor_test
