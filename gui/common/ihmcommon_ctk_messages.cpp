// Message boxes, the busy cursor, the evaluation of parameter expressions
// with their failures shown as messages, and the two viewers of
// `Ihmcommon_ctk`.
#include <algorithm>
#include <memory>

#include "application/basic.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/regular_file.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/modalbehaviour.hpp"
#include "gui/common/tcltk.hpp"

namespace Ihmcommon_ctk {

// The line goes after whatever the widget already holds, and the view then scrolls to it, so the
// newest message is the one in sight.
void message_info(std::string_view text_widget, std::string_view message) {
  std::string line(message);
  line += '\n';
  Tcltk::call(text_widget, "insert", "end", line);
  Tcltk::call(text_widget, "see", "end");
}

// Does nothing unless the `clear_info` setting is on; "1.0" is Tk's index for the first character
// of the first line.
void text_clean(std::string_view text_widget) {
  if (settings().clear_info) Tcltk::call(text_widget, "delete", "1.0", "end");
}

// ---------------------------------------------------------------------------
// Message boxes

namespace {

struct box_parts {
  std::string top;
  std::string text;
  std::string ok;
};

// The box of both kinds: a scrolled read-only text holding the message and
// an OK button below it.
box_parts build_box(std::string_view parent, const std::optional<std::string>& title, std::string_view message,
                    const std::vector<Tcltk::arg>& text_options) {
  box_parts b;
  b.top = Tcltk::new_child(parent, "message");
  Tcltk::call("toplevel", b.top);
  std::string a = Tcltk::child(b.top, "a"), fb = Tcltk::child(b.top, "b");
  Tcltk::call("frame", a);
  Tcltk::call("frame", fb, "-relief", "groove", "-borderwidth", 2);
  b.text = Tcltk::child(a, "text");
  std::string sb = Tcltk::child(a, "scroll");
  // `merge` builds a Tcl list, to which Tk appends the scroll positions when it runs the callback.
  std::vector<Tcltk::arg> text_cmd{"text", b.text, "-yscrollcommand", Tcltk::merge({sb, "set"})};
  text_cmd.insert(text_cmd.end(), text_options.begin(), text_options.end());
  Tcltk::callv(text_cmd);
  Tcltk::call("scrollbar", sb, "-command", Tcltk::merge({b.text, "yview"}));
  b.ok = Tcltk::child(fb, "ok");
  // The button has no command yet: each caller sets its own, since a modal box ends a wait where
  // the other kind just destroys itself.
  Tcltk::call("button", b.ok, "-text", I18n::transl("OK"));
  Tcltk::call(b.text, "insert", "end", message);
  // Must come after the insert, because Tk ignores insertions into a disabled text widget.
  Tcltk::call(b.text, "configure", "-state", "disabled");
  Tcltk::call("wm", "resizable", b.top, 1, 1);
  Tcltk::call("wm", "title", b.top, title ? *title : Basic::banner());
  // Packed before the text so that the scrollbar keeps its room when the window is made smaller.
  Tcltk::call("pack", sb, "-side", "right", "-fill", "y");
  Tcltk::call("pack", b.text, "-expand", 1, "-fill", "both");
  Tcltk::call("pack", b.ok, "-side", "right");
  Tcltk::call("pack", a, "-fill", "both", "-expand", 1);
  Tcltk::call("pack", fb);
  return b;
}

}  // namespace

// Modal: returns only once the box has been answered or closed, with the earlier focus and grab
// restored.
void ok_message_box(std::string_view parent, const std::optional<std::string>& title, std::string_view message) {
  auto [lines, longest] = text_size(message);
  // A single line gets 40 columns whatever its length and wraps; otherwise the longest line
  // decides, so 55 gives 55 and 90 gives 70.
  std::int64_t width = lines == 1 ? 40 : std::clamp<std::int64_t>(longest, 40, 70);
  // 3 lines give a height of 20, 30 give 30 and 100 give 40, the rest being reached by scrolling.
  std::int64_t height = std::clamp<std::int64_t>(lines, 20, 40);

  box_parts b = build_box(parent, title, message, {"-width", width, "-height", height, "-wrap", "word"});
  // The wait also ends with the box.
  const ModalBehaviour::modal_behaviour modal = ModalBehaviour::create(b.top);
  // Only ends the wait; the box is destroyed further down, on the one path that also restores
  // focus and grab.
  auto end = [modal] { modal.end_wait(); };
  Tcltk::call(b.ok, "configure", "-command", Tcltk::command(b.ok, end));
  Tcltk::bind(b.top, "<Return>", end);

  // Taken before the grab and the focus change below, which would otherwise be what gets restored.
  ModalBehaviour::saved_input saved = ModalBehaviour::save_input(b.top);
  // The grab needs a visible window: centre (which waits until the box is
  // shown) before grabbing.
  move_to_screen_center(b.top);
  ModalBehaviour::try_grab(b.top);
  // The user may have closed the box while the centring waited for it to show, and Tk raises an
  // error for a window that is gone.
  if (Tcltk::exists(b.top)) {
    Tcltk::call("raise", b.top);
    Tcltk::call("focus", b.top);
  }
  modal.wait();
  ModalBehaviour::restore_focus(saved);
  Tcltk::destroy(b.top);
  ModalBehaviour::restore_grab(saved);
}

// Returns at once with the path of the new toplevel, which stays open until OK, Return or the
// caller destroys it.
std::string ok_message_box_non_modal(std::string_view parent, const std::optional<std::string>& title,
                                     std::string_view message) {
  box_parts b = build_box(parent, title, message, {"-width", 120, "-height", 20});
  std::string top = b.top;
  // Captures the path by value, since the callback runs after this function has returned.
  auto close = [top] { Tcltk::destroy(top); };
  Tcltk::call(b.ok, "configure", "-command", Tcltk::command(b.ok, close));
  Tcltk::bind(b.top, "<Return>", close);
  move_to_screen_center(b.top);
  return b.top;
}

// The message is both logged in the main window and shown in a box; as the box is modal, the call
// lasts until it is dismissed.
void error_message(main_window_core& main, std::string_view message) {
  call_with_watch_cursor(main, [&] {
    message_info(main.message_text, message);
    ok_message_box(main.frame, I18n::transl("Error"), message);
  });
}

// ---------------------------------------------------------------------------
// Busy cursor

namespace {

// Number of busy sections now open, shared by all windows; the normal cursors come back only when
// it returns to 0.
int busy_counter = 0;

// Sets the pair of cursors on the window and its descendants, by class;
// classes that have their own cursor, or that we do not know (check
// buttons, themed widgets), keep theirs.
void set_cursor(const std::string& window, const std::string& frame_cursor, const std::string& text_cursor) {
  std::vector<std::string> stack{window};
  while (!stack.empty()) {
    std::string w = std::move(stack.back());
    stack.pop_back();
    // A listed window may have been destroyed meanwhile, and asking Tk for its class would then
    // fail.
    if (!Tcltk::exists(w)) continue;
    std::string cls = Tcltk::widget_class(w);
    if (cls == "Frame" || cls == "Scrollbar" || cls == "Toplevel")
      Tcltk::call(w, "configure", "-cursor", frame_cursor);
    else if (cls == "Entry" || cls == "Text")
      Tcltk::call(w, "configure", "-cursor", text_cursor);
    auto kids = Tcltk::children(w);
    // Depth first, children in Tk's order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(std::move(*it));
  }
}

void set_cursor_everywhere(const main_window_core& main, const std::string& frame_cursor,
                           const std::string& text_cursor) {
  if (!main.frame.empty()) set_cursor(main.frame, frame_cursor, text_cursor);
  for (const auto& p : main.windows) set_cursor(p.second, frame_cursor, text_cursor);
}

}  // namespace

int busy_depth() { return busy_counter; }

// The count rises only after the cursors are set, so a failure there leaves it unchanged and no
// `busy_leave` is owed. A nested call sets the cursors again, which reaches windows registered
// since the outer one.
void busy_enter(main_window_core& main) {
  set_cursor_everywhere(main, "watch", "watch");
  ++busy_counter;
}

// Needs one completed `busy_enter` per call. With two nested sections the count goes 2, 1, 0, and
// only the last step touches the cursors. They are set to fixed values, not to those found on
// entry.
void busy_leave(main_window_core& main) {
  --busy_counter;
  if (busy_counter == 0) {
    try {
      set_cursor_everywhere(main, "top_left_arrow", "xterm");
    } catch (const std::exception& e) {
      // Called while a failure may be on its way: report, never throw.
      Tcltk::report_uncaught(e);
    }
  }
}

// ---------------------------------------------------------------------------
// Expressions

Symbolic::result evaluation_expression(const Symbolic::environment& env, const Symbolic::expression& e,
                                       std::string_view text_widget, std::string_view label) {
  // Only a `Failure` becomes a message and the value 0.0; other exceptions pass through. The
  // caller cannot tell that 0.0 from a computed one.
  try {
    return Symbolic::result_of_expression(env, e);
  } catch (const Failure& f) {
    std::string line(label);
    line += " : ";
    line += f.msg();
    message_info(text_widget, line);
    return Symbolic::result(Symbolic::FloatValue{0.0});
  }
}

// ---------------------------------------------------------------------------
// Viewers

std::vector<std::string> command_words(std::string_view command) {
  std::vector<std::string> out;
  std::string word;
  // Kept apart from `word` being empty, so that a quoted empty string still yields an argument.
  bool in_word = false;
  std::size_t i = 0, n = command.size();
  auto unterminated = [&] { return Failure("Unterminated quote in the command: " + std::string(command)); };
  while (i < n) {
    char c = command[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) out.push_back(std::move(word));
      word.clear();
      in_word = false;
      ++i;
      continue;
    }
    in_word = true;
    if (c == '\'') {
      std::size_t close = command.find('\'', i + 1);
      if (close == std::string_view::npos) throw unterminated();
      word.append(command.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == '"') {
      ++i;
      for (;;) {
        if (i >= n) throw unterminated();
        char d = command[i];
        if (d == '"') {
          ++i;
          break;
        }
        // Inside double quotes a backslash escapes only these four characters; before any other it
        // stays, so `"\n"` gives a backslash and an n.
        if (d == '\\' && i + 1 < n && (command[i + 1] == '"' || command[i + 1] == '\\' || command[i + 1] == '$' ||
                                       command[i + 1] == '`')) {
          word += command[i + 1];
          i += 2;
        } else {
          word += d;
          ++i;
        }
      }
    } else if (c == '\\' && i + 1 < n) {
      // Outside quotes the next character is taken literally, even a blank or a quote. A backslash
      // ending the command has nothing to escape and is kept by the branch below.
      word += command[i + 1];
      i += 2;
    } else {
      word += c;
      ++i;
    }
  }
  if (in_word) out.push_back(std::move(word));
  return out;
}

// The command is split before the URL is put in, so blanks or quotes in the URL cannot break it
// into several arguments. `view --url=%s` fills the second word; plain `view` gets the URL as an
// extra last argument.
std::vector<std::string> browser_argv(std::string_view command, std::string_view url) {
  std::vector<std::string> argv = command_words(command);
  bool placed = false;
  for (auto& w : argv) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
      std::size_t at = w.find("%s", start);
      if (at == std::string::npos) break;
      out.append(w, start, at - start);
      out.append(url);
      // The search goes on in the original word, past the placeholder, so a "%s" within the URL
      // itself is not replaced.
      start = at + 2;
      placed = true;
    }
    out.append(w, start, std::string::npos);
    w = std::move(out);
  }
  if (!placed) argv.emplace_back(url);
  return argv;
}

void html_view(std::string_view url) {
  const std::string& command = settings().browser_command;
  std::vector<std::string> argv = command_words(command);
  // Checked before `browser_argv`, which would append the URL to an empty list and so make it the
  // program to run.
  if (argv.empty()) throw Failure("No command provided to browse html.");
  argv = browser_argv(command, url);
  int rc = Tcltk::spawn_detached(argv);
  // Only a program that was not found falls back to the desktop's opener; any other error is
  // reported, and the message quotes the configured command in either case.
  if (rc == ENOENT) rc = Tcltk::spawn_detached({"xdg-open", std::string(url)});
  // As a shell reports a program it cannot start.
  if (rc != 0)
    throw Failure("Could not execute the command \"" + Basic::string_of_command(argv) + "\" (error code 127)");
}

std::string file_view(std::string_view parent, const std::string& path) {
  std::string top = Tcltk::new_child(parent, "file");
  Tcltk::call("toplevel", top);
  // Text after the last slash: "/a/b.txt" gives "b.txt", and a path without a slash is kept whole.
  std::string base = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  Tcltk::call("wm", "title", top, I18n::n8transl("File") + " " + base);
  std::string text = Tcltk::child(top, "text"), sb = Tcltk::child(top, "scroll"), ok = Tcltk::child(top, "ok");
  Tcltk::call("text", text, "-background", background_color, "-yscrollcommand", Tcltk::merge({sb, "set"}));
  Tcltk::call("scrollbar", sb, "-command", Tcltk::merge({text, "yview"}));
  auto close = [top] { Tcltk::destroy(top); };
  Tcltk::call("button", ok, "-text", I18n::transl("OK"), "-command", Tcltk::command(ok, close));
  Tcltk::bind(top, "<Escape>", close);
  Tcltk::call("pack", sb, "-side", "right", "-fill", "y");
  Tcltk::call("pack", text, "-expand", 1, "-fill", "both");
  Tcltk::call("pack", ok, "-side", "left", "-expand", 1);

  Tcltk::call(text, "insert", "end", file_text(path));
  return top;
}

// Adds the final newline when it is missing; an empty file stays empty.
std::string file_text(const std::string& path) {
  std::string content = Regular_file::read(path);
  if (!content.empty() && content.back() != '\n') content += '\n';
  return content;
}

}  // namespace Ihmcommon_ctk
