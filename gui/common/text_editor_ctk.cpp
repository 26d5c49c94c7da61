#include "gui/common/text_editor_ctk.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "gui/common/tcltk.hpp"

namespace Text_editor_ctk {

namespace {

std::deque<std::string>& ring() {
  static std::deque<std::string> r;
  return r;
}

void push_kill(std::string s) { ring().push_front(std::move(s)); }

bool has_selection(std::string_view text) { return !Tcltk::call_list(text, "tag", "ranges", "sel").empty(); }

void copy_selection(std::string_view text) {
  if (!has_selection(text)) return;
  std::string s = Tcltk::call(text, "get", "sel.first", "sel.last");
  if (!s.empty()) push_kill(std::move(s));
}

void kill_selection(std::string_view text) {
  if (!has_selection(text)) return;
  std::string s = Tcltk::call(text, "get", "sel.first", "sel.last");
  Tcltk::call(text, "delete", "sel.first", "sel.last");
  push_kill(std::move(s));
}

void yank(std::string_view text) { Tcltk::call(text, "insert", "insert", newest_kill()); }

// The rest of the line goes into the ring; at the end of a line, the line
// end alone is deleted, so that the next line stays as it is.
void kill_line(std::string_view text) {
  std::string rest = Tcltk::call(text, "get", "insert", "insert lineend");
  if (rest.empty()) {
    Tcltk::call(text, "delete", "insert");
    return;
  }
  Tcltk::call(text, "delete", "insert", "insert lineend");
  push_kill(std::move(rest));
}

// ---------------------------------------------------------------------------
// Completion

struct completion {
  bool first_press = true;
  std::vector<std::string> candidates;
  change_cb on_change;
  word_provider words;
};

// The completions of the live text widgets, for a second
// `txt_editor_with_completion` on one of them.
std::unordered_map<std::string, std::shared_ptr<completion>>& completions() {
  static std::unordered_map<std::string, std::shared_ptr<completion>> m;
  return m;
}

void reset(completion& c) {
  c.first_press = true;
  c.candidates.clear();
}

bool is_word_char(std::string_view ch) { return Tcltk::call_bool("string", "is", "wordchar", "-strict", ch); }

// From the start of the word before the cursor to the end of the word at
// the cursor; a separator just after the cursor is left out.
std::string current_word(std::string_view text) {
  std::string end = is_word_char(Tcltk::call(text, "get", "insert")) ? "insert wordend" : "insert";
  return Tcltk::call(text, "get", "insert - 1 chars wordstart", end);
}

void build(completion& c, std::string_view text) {
  std::string word = current_word(text);
  c.candidates.clear();
  if (!word.empty())
    for (auto& w : c.words())
      if (w.starts_with(word)) c.candidates.push_back(std::move(w));
  c.first_press = false;
}

void switch_word(completion& c, std::string_view text) {
  if (c.candidates.empty()) {
    reset(c);
    return;
  }
  Tcltk::call(text, "delete", "insert - 1 chars wordstart", "insert - 1 chars wordend");
  Tcltk::call(text, "insert", "insert", c.candidates.front());
  std::rotate(c.candidates.begin(), c.candidates.begin() + 1, c.candidates.end());
  c.on_change();
}

bool is_modifier_key(std::string_view keysym) {
  static constexpr std::string_view modifiers[] = {
      "Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L",     "Alt_R",          "Meta_L",      "Meta_R",
      "Super_L", "Super_R", "Hyper_L",   "Hyper_R",   "Caps_Lock", "ISO_Level3_Shift", "Mode_switch", "Num_Lock"};
  return std::find(std::begin(modifiers), std::end(modifiers), keysym) != std::end(modifiers);
}

// The bind tag of a widget's completion keys, put before its other tags so
// that every key reaches it, also those that the widget's own bindings stop.
std::string completion_tag(std::string_view text) { return "corvane_completion" + std::string(text); }

constexpr const char* completion_events[] = {"<Tab>", "<Control-Tab>", "<KeyPress>", "<ButtonPress>"};

}  // namespace

// ---------------------------------------------------------------------------

editor generic_txt_editor(std::string_view parent, std::string_view initial, change_cb on_change) {
  editor ed;
  ed.frame = Tcltk::new_child(parent, "editor");
  ed.text = Tcltk::child(ed.frame, "text");
  const std::string bar = Tcltk::child(ed.frame, "scroll");
  const std::string text = ed.text;
  Tcltk::call("frame", ed.frame);
  Tcltk::call("text", text, "-background", "white", "-yscrollcommand", Tcltk::merge({bar, "set"}));
  Tcltk::call("scrollbar", bar, "-orient", "vertical", "-command", Tcltk::merge({text, "yview"}));
  Tcltk::call("pack", bar, "-side", "right", "-fill", "y");
  Tcltk::call("pack", text, "-side", "left", "-expand", 1, "-fill", "both");
  Tcltk::call(text, "insert", "end", initial);

  // Bound on the widget itself: the bindings and their callbacks go with it.
  auto bind = [&text](const char* event, std::function<void()> fn) { Tcltk::bind(text, event, std::move(fn)); };
  auto changed = [on_change = std::move(on_change)] { on_change(); };
  auto stop = [] { throw Tcltk::Break_event{}; };

  bind("<ButtonRelease-1>", [text] { copy_selection(text); });
  bind("<Button-2>", [text, changed, stop] {
    yank(text);
    changed();
    stop();
  });
  // Tk pastes the X selection at the pointer when button 2 is released:
  // the press above has inserted the kill already.
  bind("<ButtonRelease-2>", stop);
  bind("<KeyPress>", changed);
  bind("<Mod1-w>", [text, stop] {
    copy_selection(text);
    stop();
  });
  bind("<Control-w>", [text, changed, stop] {
    kill_selection(text);
    changed();
    stop();
  });
  bind("<Control-y>", [text, changed, stop] {
    yank(text);
    changed();
    stop();
  });
  bind("<Control-k>", [text, changed, stop] {
    kill_line(text);
    changed();
    stop();
  });
  for (const char* ev : {"<Up>", "<Mod1-z>"}) bind(ev, [text] { Tcltk::call(text, "yview", "scroll", -1, "units"); });
  for (const char* ev : {"<Down>", "<Control-z>"}) bind(ev, [text] { Tcltk::call(text, "yview", "scroll", 1, "units"); });
  for (const char* ev : {"<Home>", "<Mod1-less>"}) bind(ev, [text] { Tcltk::call(text, "see", "1.0"); });
  for (const char* ev : {"<End>", "<Mod1-greater>"}) bind(ev, [text] { Tcltk::call(text, "see", "end"); });
  return ed;
}

void txt_editor_with_completion(std::string_view text_widget, change_cb on_change, word_provider words) {
  const std::string text(text_widget);
  auto& table = completions();
  if (auto it = table.find(text); it != table.end()) {
    reset(*it->second);
    it->second->on_change = std::move(on_change);
    it->second->words = std::move(words);
    return;
  }
  auto c = std::make_shared<completion>();
  c->on_change = std::move(on_change);
  c->words = std::move(words);
  table.emplace(text, c);

  const std::string tag = completion_tag(text);
  auto bind = [&](const char* event, Tcltk::handler fn, std::initializer_list<std::string_view> subst = {}) {
    Tcltk::call("bind", tag, event, Tcltk::binding(text, std::move(fn), subst));
  };
  bind("<Tab>", [c, text](const Tcltk::words&) {
    if (c->first_press) build(*c, text);
    switch_word(*c, text);
    throw Tcltk::Break_event{};
  });
  // The tab separates words: a Tab after it starts a new completion instead
  // of replacing the tab by the next candidate.
  bind("<Control-Tab>", [c, text](const Tcltk::words&) {
    reset(*c);
    Tcltk::call(text, "insert", "insert", "\t");
    c->on_change();
    throw Tcltk::Break_event{};
  });
  bind("<KeyPress>", [c](const Tcltk::words& w) {
    if (w.empty() || !is_modifier_key(w[0])) reset(*c);
  }, {"%K"});
  // A click may move the cursor to another word.
  bind("<ButtonPress>", [c](const Tcltk::words&) { reset(*c); });
  auto tags = Tcltk::call_list("bindtags", text);
  tags.insert(tags.begin(), tag);
  Tcltk::call("bindtags", text, tags);

  // The callbacks go with the widget; the tag's bindings and the record
  // are removed with it.
  Tcltk::on_destroy(text, [text, tag] {
    completions().erase(text);
    if (!Tcltk::is_open()) return;
    for (const char* ev : completion_events) Tcltk::call("bind", tag, ev, "");
  });
}

std::string txt_get(std::string_view text) { return Tcltk::call(text, "get", "1.0", "end - 1 chars"); }

void txt_clean(std::string_view text) { Tcltk::call(text, "delete", "1.0", "end"); }

void txt_insert(std::string_view text, std::string_view s) { Tcltk::call(text, "insert", "end", s); }

const std::deque<std::string>& kill_ring() { return ring(); }

std::string newest_kill() { return ring().empty() ? std::string() : ring().front(); }

}  // namespace Text_editor_ctk
