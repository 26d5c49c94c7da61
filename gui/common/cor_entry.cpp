#include "gui/common/cor_entry.hpp"

namespace Cor_entry {

std::string create(const options& opts, std::string_view parent) {
  std::string entry = Tcltk::new_child(parent, "entry");
  // Tk applies the options in order: a background among the caller's (under
  // any of its names) comes after ours and wins.
  std::vector<Tcltk::arg> command{"entry", entry, "-background", normal_background};
  command.insert(command.end(), opts.begin(), opts.end());
  Tcltk::callv(command);
  return entry;
}

void select_erroneous_input(std::string_view entry) {
  Tcltk::call(entry, "configure", "-selectbackground", error_selection_color);
  Tcltk::call(entry, "selection", "range", 0, "end");
}

bool is_entry(std::string_view widget) { return Tcltk::widget_class(widget) == "Entry"; }

namespace Memo {

namespace {

// Leaving the field: the parent takes the focus, and the entry's focus out
// validates its text.
void leave(const std::string& entry) { Tcltk::call("focus", Tcltk::call("winfo", "parent", entry)); }

void focus_out(const memo_entry& memo) {
  const std::string& entry = memo->entry;
  std::string text = Tcltk::call(entry, "get");
  try {
    memo->validate(text);
  } catch (const Memo_validate_error&) {
    // The callback may have destroyed the panel.
    if (!Tcltk::exists(entry)) return;
    select_erroneous_input(entry);
    Tcltk::call("focus", entry);
    return;
  }
  memo->saved.reset();
}

}  // namespace

memo_entry create(const options& opts, std::string_view parent, const std::optional<std::string>& text) {
  auto memo = std::make_shared<memo_record>();
  memo->entry = Cor_entry::create(opts, parent);
  const std::string& entry = memo->entry;
  if (text) Tcltk::call(entry, "insert", 0, *text);

  // The bindings belong to the entry: they and the record go with it.
  Tcltk::bind(entry, "<FocusIn>", [memo] {
    if (!memo->saved) memo->saved = Tcltk::call(memo->entry, "get");
  });
  Tcltk::bind(entry, "<FocusOut>", [memo] { focus_out(memo); });
  Tcltk::bind(entry, "<Return>", [memo] { leave(memo->entry); });
  Tcltk::bind(entry, "<Escape>", [memo] {
    // Nothing is remembered once `clear` has run: the text stays.
    if (memo->saved) {
      Tcltk::call(memo->entry, "delete", 0, "end");
      Tcltk::call(memo->entry, "insert", 0, *memo->saved);
    }
    leave(memo->entry);
  });
  Tcltk::bind(entry, "<KeyPress>", [memo] {
    Tcltk::call(memo->entry, "configure", "-selectbackground", normal_selection_color);
  });
  return memo;
}

void set_validation_cb(const memo_entry& memo, validation_cb cb) { memo->validate = std::move(cb); }

void clear(const memo_entry& memo) { memo->saved.reset(); }

std::string as_container(const memo_entry& memo) { return memo->entry; }

}  // namespace Memo

}  // namespace Cor_entry
