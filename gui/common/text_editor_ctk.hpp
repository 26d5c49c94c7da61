// The text editor of the user-code windows: a scrolled Tk text widget with
// a few Emacs-like keys sharing one program-wide kill ring, and, on
// request, completion of the word at the cursor.
//
//     auto ed = Text_editor_ctk::generic_txt_editor(window, code, [&] { modified = true; });
//     Text_editor_ctk::txt_editor_with_completion(ed.text, [&] { modified = true; }, dictionary);
//     Tcltk::call("pack", ed.frame, "-expand", 1, "-fill", "both");
//     ... Text_editor_ctk::txt_get(ed.text) ...
//
// Keys and buttons of the editor (Mod1 is usually the Alt key). Those
// marked "stops" replace Tk's own text bindings for the event; the change
// callback tells the owner that the text may have changed.
//
//   button 1 released      copy the selection into the kill ring
//   button 2               insert the newest kill at the cursor; callback; stops
//                          (its release too, so that Tk pastes nothing more)
//   any other key          callback
//   Mod1-w                 copy the selection into the kill ring; stops
//   Control-w              kill the selection; callback; stops
//   Control-y              insert the newest kill at the cursor; callback; stops
//   Control-k              kill to the end of the line; at the end of a line,
//                          delete the line end; callback; stops
//   Up, Mod1-z             scroll the view one line up
//   Down, Control-z        scroll the view one line down
//   Home, Mod1-less        show the start of the text
//   End, Mod1-greater      show the end of the text
//
// With completion:
//
//   Tab                    complete the word at the cursor; stops
//   Control-Tab            insert a tab character; callback; stops
//   any other key          (Control-Tab too, but not a modifier key alone)
//                          and any mouse button end a completion cycle
//
// Completion. The current word runs from the start of the word before the
// cursor to the end of the word at the cursor (a separator just after the
// cursor is not part of it). The first Tab asks the word provider for its
// words and keeps, in its order, those that begin with the current word (a
// plain prefix test: characters such as "*" or "." are only characters);
// it then replaces the current word by the first of them. Each further Tab,
// with no other key in between, replaces it by the next, cycling through
// all of them. Without a word at the cursor, or without a match, Tab leaves
// the text as it is.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Text_editor_ctk {

// Told that the text may have changed.
using change_cb = std::function<void()>;
// The candidate words of a completion, in the order they are offered.
using word_provider = std::function<std::vector<std::string>()>;

struct editor {
  std::string text;   // the Tk text widget
  std::string frame;  // holding the text and its scroll bar; the owner packs it
};

// A frame in the parent with a white text widget holding `initial` and a
// vertical scroll bar at its right, with the keys above.
editor generic_txt_editor(std::string_view parent, std::string_view initial, change_cb on_change);
// Adds completion to a text widget made by `generic_txt_editor`; the
// provider is asked at the first Tab of each completion. Calling it again
// replaces the callback and the provider.
void txt_editor_with_completion(std::string_view text, change_cb on_change, word_provider words);

// The whole text, without the newline Tk keeps at its end.
std::string txt_get(std::string_view text);
// Deletes the whole text.
void txt_clean(std::string_view text);
// Appends the text at the end.
void txt_insert(std::string_view text, std::string_view s);

// The texts killed or copied in every editor of the program, newest first;
// never shortened.
const std::deque<std::string>& kill_ring();
// The newest kill; the empty text when there is none.
std::string newest_kill();

}  // namespace Text_editor_ctk
