// Settings, kinds of windows, the window registry and the small widget,
// menu, geometry and text helpers of `Ihmcommon_ctk`.
#include "gui/common/ihmcommon_ctk.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

#include "common/failure.hpp"
#include "gui/common/tcltk.hpp"

namespace Ihmcommon_ctk {

gui_settings& settings() {
  static gui_settings s;
  return s;
}

// ---------------------------------------------------------------------------
// Kinds of windows

namespace {

// Indexed by the value of `window_kind`, so the order must match the enumeration exactly. A new
// kind needs its name at the same position here and a higher `window_kind_count`.
constexpr std::array<const char*, window_kind_count> kind_names = {
    "WAlgorithm",
    "WArchitecture",
    "WOperator",
    "WMedia",
    "WAbsoluteConstraints",
    "WAsk_edit_user_code",
    "WAsk_definition_reference_add",
    "WAsk_operator_reference_add",
    "WAsk_media_reference_add",
    "WAsk_port_add",
    "WAsk_definition_modify",
    "WAsk_definition_reference_name",
    "WAsk_definition_reference_modify",
    "WAsk_period",
    "WAsk_definition_description_modify",
    "WAsk_reference_description_modify",
    "WAsk_port_modify",
    "WAsk_condition_add",
    "WAsk_operator_reference_name",
    "WAsk_media_reference_name",
    "WAsk_operator_reference_modify",
    "WAsk_media_reference_modify",
    "WSelect_reference",
    "WSelect_port",
    "WSelect_operator_reference",
    "WSelect_medium_reference",
    "WRelative",
    "WAsk_edit_definition",
    "WAsk_edit_operator",
    "WAsk_edit_media",
    "WAsk_edit_architecture",
    "WAsk_rename_architecture",
    "WAsk_constraints",
    "WAsk_create_xsc",
    "WAsk_create_definition",
    "WAsk_create_operator",
    "WAsk_create_media",
    "WAsk_create_architecture",
    "WSelect_sched_opn",
    "WPort_types",
};

const char* kind_name(window_kind k) {
  auto i = static_cast<std::size_t>(k);
  // The cast to an unsigned type turns a negative value into a huge one, so this single test
  // refuses both ends.
  if (i >= kind_names.size()) throw Invalid_argument("Ihmcommon_ctk.window_from_type");
  return kind_names[i];
}

}  // namespace

// Rests on the order of the enumeration: `WSelect_medium_reference` (25) takes an argument,
// `WRelative` (26) is the first that takes none. A new kind must be inserted on the right side of
// that border.
bool takes_argument(window_kind k) { return k < window_kind::WRelative; }

window_type::window_type(window_kind k) : kind(k) {
  if (takes_argument(k))
    throw Invalid_argument(std::string("Ihmcommon_ctk.window_type: ") + kind_name(k) + " takes an argument");
}

window_type::window_type(window_kind k, std::vector<std::string> a) : kind(k), arg(std::move(a)) {
  if (!takes_argument(k))
    throw Invalid_argument(std::string("Ihmcommon_ctk.window_type: ") + kind_name(k) + " takes no argument");
  // `window_from_type` reads the first text of a `WAsk_edit_user_code` without checking, and
  // relies on this test for it.
  if (arg.empty() || (k == window_kind::WAsk_edit_user_code && arg.size() != 1))
    throw Invalid_argument(std::string("Ihmcommon_ctk.window_type: bad argument of ") + kind_name(k));
}

// A `WAsk_edit_user_code` with the text "X" gives "WAsk_edit_user_codeX". Other arguments are left
// out, so windows on different objects can share a name: compare window types, not these names, to
// tell them apart.
std::string window_from_type(const window_type& t) {
  std::string name = kind_name(t.kind);
  if (t.kind == window_kind::WAsk_edit_user_code) name += t.arg.front();
  return name;
}

// ---------------------------------------------------------------------------
// Registry

void generic_window_open(main_window_core& main, const window_type& type,
                         const std::function<std::string()>& creator) {
  auto it = std::find_if(main.windows.begin(), main.windows.end(), [&](const auto& p) { return p.first == type; });
  if (it != main.windows.end()) {
    Tcltk::call("raise", it->second);
    return;
  }
  // The creator runs before the registry is touched, so its failure leaves no entry. It may itself
  // open or close windows, which is why the insertion asks for `begin()` afresh instead of using
  // `it`.
  std::string top = creator();
  main.windows.insert(main.windows.begin(), {type, std::move(top)});
}

void generic_window_close(main_window_core& main, const window_type& type) {
  std::vector<std::string> closed;
  window_registry kept;
  for (auto& p : main.windows) {
    if (p.first == type)
      closed.push_back(p.second);
    else
      kept.push_back(std::move(p));
  }
  // The registry must be updated before any window is destroyed: destroying one can call this
  // function again through `close_on_destroy`, and that inner call then finds no entry and stops.
  main.windows = std::move(kept);
  for (const auto& top : closed) Tcltk::destroy(top);
}

void close_on_destroy(main_window_core& main, const window_type& type, std::string_view toplevel) {
  // The type is copied into the callback but `main` is held by reference, so `main` must outlive
  // the toplevel.
  Tcltk::on_destroy(toplevel, [&main, type] { generic_window_close(main, type); });
}

// ---------------------------------------------------------------------------
// Widgets and menus

bool is_initialised_tk() {
  try {
    return Tcltk::is_open();
  } catch (...) {
    return false;
  }
}

std::string frame_create(std::string_view parent) {
  std::string f = Tcltk::new_child(parent, "frame");
  Tcltk::call("frame", f, "-relief", "groove", "-borderwidth", 2);
  return f;
}

std::string button_create(std::string_view parent, std::string_view text, std::string_view relief) {
  std::string b = Tcltk::new_child(parent, "button");
  Tcltk::call("button", b, "-text", text, "-relief", relief);
  return b;
}

std::string menubutton_create(std::string_view parent, std::string_view text) {
  std::string b = Tcltk::new_child(parent, "menubutton");
  Tcltk::call("menubutton", b, "-text", text);
  return b;
}

std::string menu_create(std::string_view menubutton, bool tearoff) {
  // Tk requires the menu to be a child of its menubutton for the button to post it.
  std::string m = Tcltk::new_child(menubutton, "menu");
  Tcltk::call("menu", m, "-tearoff", tearoff ? 1 : 0);
  Tcltk::call(menubutton, "configure", "-menu", m);
  Tcltk::call("pack", menubutton, "-side", "left");
  return m;
}

namespace {

constexpr std::string_view more_prefix = "more";

// True for a menu that `rec_cascade` made as a child of `menu`.
bool is_more_menu(std::string_view menu, std::string_view sub) {
  // For the menu ".m", ".m.more3" is accepted; ".m.more" is refused because nothing follows the
  // prefix, and ".m.more3.x" because it lies one level deeper.
  std::string prefix = Tcltk::child(menu, more_prefix);
  return sub.size() > prefix.size() && sub.substr(0, prefix.size()) == prefix &&
         sub.find('.', prefix.size()) == std::string_view::npos;
}

}  // namespace

void clear_menu(std::string_view menu) {
  std::string last = Tcltk::call(menu, "index", "end");
  if (last == "none") return;
  std::int64_t n = Tcltk::to_int(last);
  // `n` is the index of the last entry, not a count, so the loop includes it: five entries give 0
  // to 4.
  for (std::int64_t i = 0; i <= n; ++i) {
    std::string type = Tcltk::call(menu, "type", i);
    // The type is asked first because Tk fails when a separator is asked for its "-command".
    if (type == "command" || type == "checkbutton" || type == "radiobutton") {
      Tcltk::release(Tcltk::call(menu, "entrycget", i, "-command"));
    } else if (type == "cascade") {
      std::string sub = Tcltk::call(menu, "entrycget", i, "-menu");
      // Other submenus belong to whoever made them and are left alone. Destroying the first
      // "more..." menu takes the rest of the chain with it, each being a child of the one before.
      if (is_more_menu(menu, sub)) Tcltk::destroy(sub);
    }
  }
  // Entries are deleted only after the loop, since deleting during it would shift the indices.
  Tcltk::call(menu, "delete", 0, "end");
}

void rec_cascade(std::string_view menu, const std::vector<command_entry>& entries) {
  constexpr std::size_t per_menu = 20;
  std::string current(menu);
  std::size_t count = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The next menu is opened only when an entry is waiting for it: 20 entries make no cascade, 45
    // are spread as 20, 20 and 5. Only entries added by this call are counted, not those the menu
    // already held.
    if (count == per_menu) {
      std::string next = Tcltk::new_child(current, more_prefix);
      Tcltk::call("menu", next, "-tearoff", Tcltk::call(current, "cget", "-tearoff"));
      Tcltk::call(current, "add", "separator");
      Tcltk::call(current, "add", "cascade", "-label", "more...", "-menu", next);
      current = next;
      count = 0;
    }
    const command_entry& e = entries[i];
    std::vector<Tcltk::arg> cmd{current, "add", "command", "-label", e.label};
    if (e.command) {
      cmd.emplace_back("-command");
      // Registered on `current`, the menu that holds the entry, not on the menu the caller gave.
      cmd.emplace_back(Tcltk::command(current, e.command));
    }
    for (const auto& o : e.options) cmd.emplace_back(o);
    Tcltk::callv(cmd);
    ++count;
  }
}

std::vector<std::pair<std::string, std::vector<std::string>>> get_algos_by_lib(
    const std::vector<std::pair<std::string, std::string>>& definitions) {
  // The map sorts the libraries and merges their names wherever they stand in the input: (b, y),
  // (a, z), (b, x) give a: z, then b: x, y. A pair given twice keeps both names.
  std::map<std::string, std::vector<std::string>> groups;
  for (const auto& [lib, name] : definitions) groups[lib].push_back(name);
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  out.reserve(groups.size());
  for (auto& [lib, names] : groups) {
    std::sort(names.begin(), names.end());
    out.emplace_back(lib, std::move(names));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Geometry and text

void go_on_top(std::string_view toplevel) {
  // Tk refuses a grab on a window that is not viewable, so the toplevel must already be mapped
  // when this is called.
  Tcltk::call("raise", toplevel);
  Tcltk::call("grab", "set", toplevel);
  Tcltk::call("focus", "-force", toplevel);
}

void move_to_screen_center(std::string_view toplevel) {
  // Tk maps a new toplevel when it is idle; wait for the map, which gives
  // the window its real size and its place in the window manager's frame.
  Tcltk::update_idletasks();
  // A withdrawn or iconified toplevel is not waited for, as it might never be mapped. The test for
  // existence ends the wait if the window is closed meanwhile.
  if (Tcltk::call("wm", "state", toplevel) == "normal")
    Tcltk::wait_until([&] { return !Tcltk::exists(toplevel) || Tcltk::call_bool("winfo", "ismapped", toplevel); });
  // The wait runs events, which may have destroyed the toplevel.
  if (!Tcltk::exists(toplevel)) return;
  auto info = [&](const char* what) { return Tcltk::call_int("winfo", what, toplevel); };
  std::int64_t sw = info("screenwidth"), sh = info("screenheight");
  std::int64_t w = info("width"), h = info("height");
  // For a toplevel, "rootx" and "rooty" locate its content and "x" and "y" the window manager's
  // frame; the differences are the side border and the height of the title bar.
  std::int64_t bx = info("rootx") - info("x");
  std::int64_t by = info("rooty") - info("y");
  // The frame is centred, not just the content: on a screen 1000 wide, a window of 400 with
  // borders of 5 goes to (1000 - 410) / 2 = 295. The bottom border is taken to be as thick as the
  // side one.
  std::int64_t x = (sw - (w + 2 * bx)) / 2;
  std::int64_t y = (sh - (h + by + bx)) / 2;
  Tcltk::call("wm", "geometry", toplevel,
              std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y));
}

std::int64_t get_text_width(std::string_view text) {
  std::int64_t widest = 0;
  std::size_t start = 0;
  for (;;) {
    // Lines are measured separately because Tk's "font measure" does not break at newlines. The
    // last piece, possibly empty, has no newline after it and ends the loop.
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    widest = std::max(widest, Tcltk::call_int("font", "measure", settings().font, line));
    if (end == std::string_view::npos) return widest;
    start = end + 1;
  }
}

// Lengths are counted in bytes, so a character encoded in two bytes counts as two. For "ab",
// newline, "cde", newline the result is (3, 3).
std::pair<std::int64_t, std::int64_t> text_size(std::string_view text) {
  std::int64_t lines = 1, current = 0, longest = 0;
  for (char c : text) {
    if (c == '\n') {
      ++lines;
      current = 0;
    } else {
      ++current;
      longest = std::max(longest, current);
    }
  }
  return {lines, longest};
}

std::string string_of_tag(std::string_view tag) {
  // Tk's item ids are made of digits only: "12" gives the empty text, "a12" is kept. The cast is
  // needed because `isdigit` is undefined for negative values of `char`.
  bool numeric = !tag.empty() && std::all_of(tag.begin(), tag.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  return numeric ? std::string() : std::string(tag);
}

std::string string_of_path(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    out += '/';
    out += n;
  }
  return out;
}

}  // namespace Ihmcommon_ctk
