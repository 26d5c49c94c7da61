/*
 * Builds the editor's question dialogs from Tk widgets and turns the user's answer into a return
 * value or a validator call. A dialog makes its toplevel and widgets, wires its OK and cancel
 * actions, places the widgets, centres itself, and then, when modal, blocks in
 * `ModalBehaviour::add_to_win` until an action calls `end_wait`. The actions live in Tk callbacks
 * that outlast the statement creating them, so they capture by value and share what changes, such
 * as the `closed` flag, through shared pointers. The destroy action is wired before centring,
 * because centring handles events and the user may already close the window there.
 */
#include "gui/common/prompt.hpp"

#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "files/error.hpp"
#include "gui/common/ctkutils.hpp"
#include "gui/common/err_printer.hpp"
#include "gui/common/graphic_tools.hpp"
#include "gui/common/modalbehaviour.hpp"
#include "gui/common/tcltk.hpp"

namespace Prompt {

namespace {

const char* const background = Graphic_tools::dialog_background;

// A binding on the binding tag named after the toplevel, so that it acts in
// every widget of the dialog, added to the bindings already there. The
// toplevel owns the callback.
void bind_added(const std::string& top, std::string_view event, std::function<void()> fn) {
  // Tk replaces the script of an event unless the new one starts with "+", so a callback text
  // "corvane_callback 12" is passed as "+corvane_callback 12". The words Tk hands over are
  // dropped, as no substitution is asked for.
  Tcltk::call("bind", top, event, "+" + Tcltk::binding(top, [fn = std::move(fn)](const Tcltk::words&) { fn(); }));
}

// A label on the dialog colour.
std::string label_create(const std::string& top, std::string_view name, const std::string& text) {
  const std::string l = Tcltk::child(top, name);
  Tcltk::call("label", l, "-background", background, "-text", text);
  return l;
}

// The path is computed first because the callback is registered under it before the button exists.
// The button owns its action, which is released when the button is destroyed.
std::string button_create(const std::string& parent, std::string_view name, const std::string& text,
                          std::function<void()> action) {
  const std::string b = Tcltk::child(parent, name);
  Tcltk::call("button", b, "-background", background, "-text", text, "-command", Tcltk::command(b, std::move(action)));
  return b;
}

// The frame of the buttons: dialog colour, border 5.
std::string button_frame_create(const std::string& top) {
  const std::string f = Tcltk::child(top, "buttons");
  Tcltk::call("frame", f, "-background", background, "-borderwidth", 5);
  return f;
}

// Centring lets Tk process its events: the dialog may be closed meanwhile,
// and the modal run that follows then ends at once.
void center(const std::string& top, std::string_view parent) {
  try {
    Ctkutils::center_popup_relatively_to_win(top, Tcltk::toplevel_of(parent));
  } catch (const Tcltk::Tk_error&) {
    // The error is dropped only when the toplevel has vanished during the centring. With the
    // window still there it is a real failure and goes on to the caller.
    if (Tcltk::exists(top)) throw;
  }
}

// The window title of a text dialog: its title, without the colon that
// leads to the field ("Create Port:" gives "Create Port").
std::string window_title(const std::string& title) {
  // A view into `title`, shortened from the end without copying: "Name : " loses the space, the
  // colon and the other space, and gives "Name".
  std::string_view t = title;
  while (!t.empty() && (t.back() == ':' || t.back() == ' ')) t.remove_suffix(1);
  // A title made only of colons and spaces would leave nothing to show, so it is then kept whole.
  return std::string(t.empty() ? title : t);
}

// Shows the reports of a refused text in the error line, instead of the
// previous ones.
void show_reports(Err_printer::label_err_printer& errors, const Error::Corvane_error& e) {
  errors.clear_screen();
  Error::print_all(errors, e.reports());
}

// ---------------------------------------------------------------------------
// Text fields

class small_field final : public prompt_text_field {
 public:
  explicit small_field(std::string_view parent) : entry_(Tcltk::new_child(parent, "field")) {
    Tcltk::call("entry", entry_, "-background", Graphic_tools::white);
  }
  const std::string& as_text_widget() const override { return entry_; }
  std::string get_text() const override { return Tcltk::call(entry_, "get"); }
  const std::string& as_container() const override { return entry_; }
  void set_text(const std::string& s) override {
    Tcltk::call(entry_, "delete", 0, "end");
    Tcltk::call(entry_, "insert", 0, s);
  }

 private:
  std::string entry_;
};

class big_field final : public prompt_text_field {
 public:
  explicit big_field(std::string_view parent) : frame_(Tcltk::new_child(parent, "field")) {
    Tcltk::call("frame", frame_);
    text_ = Tcltk::child(frame_, "text");
    const std::string scroll = Tcltk::child(frame_, "scroll");
    // The two commands tie the widgets together: the text reports its visible part to the
    // scrollbar's "set", and the scrollbar moves the text through "yview". Tk appends its own
    // arguments to each, so both must be well-formed lists, which `merge` ensures.
    Tcltk::call("text", text_, "-background", Graphic_tools::white, "-yscrollcommand", Tcltk::merge({scroll, "set"}));
    Tcltk::call("scrollbar", scroll, "-command", Tcltk::merge({text_, "yview"}));
    Tcltk::call("pack", text_, "-side", "left", "-anchor", "w", "-fill", "both");
    Tcltk::call("pack", scroll, "-side", "right", "-anchor", "e", "-fill", "y");
  }
  const std::string& as_text_widget() const override { return text_; }
  std::string get_text() const override { return Tcltk::call(text_, "get", "1.0", "end"); }
  const std::string& as_container() const override { return frame_; }
  void set_text(const std::string& s) override {
    Tcltk::call(text_, "delete", "1.0", "end");
    Tcltk::call(text_, "insert", "1.0", s);
  }

 private:
  std::string frame_, text_;
};

}  // namespace

std::string dialog_toplevel(std::string_view parent) {
  const std::string top = Tcltk::new_child(parent, "prompt");
  Tcltk::call("toplevel", top, "-background", background, "-borderwidth", 2, "-relief", "groove");
  Ctkutils::return_focus_on_close(top);
  return top;
}

// The field is only made here; the caller must pack its `as_container`, which for a big field is
// the frame and not the text widget.
std::unique_ptr<prompt_text_field> text_field_create(kind k, std::string_view parent) {
  if (k == kind::Small) return std::make_unique<small_field>(parent);
  return std::make_unique<big_field>(parent);
}

// ---------------------------------------------------------------------------
// Text dialog

std::string text_dialog(kind k, bool with_apply, const std::string& initial, const std::string& help,
                        const std::string& title, const validator& validate, std::string_view parent) {
  const std::string top = dialog_toplevel(parent);
  Tcltk::call("wm", "title", top, window_title(title));
  const ModalBehaviour::modal_behaviour modal = ModalBehaviour::create(top);
  const std::string title_label = label_create(top, "title", title);
  const Xml_widget::help_panel help_panel = Xml_widget::xml_widget_create(top, help);
  // Held by a shared pointer because the OK action keeps using the field after this function has
  // returned, in the dialog with Apply.
  const std::shared_ptr<prompt_text_field> field = text_field_create(k, top);
  const std::string buttons = button_frame_create(top);
  const auto errors =
      std::make_shared<Err_printer::label_err_printer>(std::string(Graphic_tools::dialog_background), top);
  Tcltk::update_idletasks();

  // Set when the dialog is closed or closing: later actions do nothing.
  const auto closed = std::make_shared<bool>(false);
  // `closing` is true for OK and Return, false for Apply, and matters only with Apply; without it
  // an accepted text closes the dialog in either case. The capture copies `validate` itself, but
  // not what it refers to: with Apply, anything the validator holds by reference must outlive the
  // window, since the call returns first.
  auto ok_action = [=](bool closing) {
    if (*closed) return;
    const std::string s = field->get_text();
    if (s.empty()) return;
    try {
      validate(s);
    } catch (const Error::Corvane_error& e) {
      // `closed` is still false here, so the user can correct the text and confirm again.
      show_reports(*errors, e);
      return;
    }
    if (!with_apply) {
      *closed = true;
      // Ends the wait that `add_to_win` holds below; the dialog with Apply has no such wait and
      // destroys its toplevel directly instead.
      modal.end_wait();
    } else if (closing) {
      *closed = true;
      // This destroys the window that owns the callback now running. The callback dispatcher holds
      // its own reference to the function, so the captured values stay valid until it returns.
      Tcltk::destroy(top);
    }
  };
  // Closes by the same two ways as OK, without calling the validator. The flag makes a second
  // Escape, or one after OK, do nothing.
  auto cancel_action = [=] {
    if (*closed) return;
    *closed = true;
    if (with_apply)
      Tcltk::destroy(top);
    else
      modal.end_wait();
  };
  const std::string ok = button_create(buttons, "ok", I18n::transl("OK"), [=] { ok_action(true); });
  // Made in both modes but packed only with Apply; an unpacked button is not shown and cannot be
  // clicked.
  const std::string apply = button_create(buttons, "apply", I18n::transl("Apply"), [=] { ok_action(false); });
  const std::string cancel = button_create(buttons, "cancel", I18n::transl("Cancel"), cancel_action);
  field->set_text(initial);

  if (k == kind::Small) bind_added(top, "<Return>", [=] { ok_action(true); });
  bind_added(top, "<Escape>", cancel_action);
  // On the toplevel alone: a <Destroy> binding on its tag would run once per
  // widget of the dialog.
  Tcltk::on_destroy(top, [closed, modal] {
    *closed = true;
    // Covers a window destroyed from outside, which would otherwise leave the modal run waiting
    // for an answer that cannot come.
    modal.end_wait();
  });

  Tcltk::call("pack", title_label, "-expand", 1, "-fill", "x");
  Tcltk::call("pack", field->as_container(), "-expand", 1, "-fill", "x");
  Tcltk::call("pack", errors->as_container(), "-expand", 1, "-fill", "x");
  Tcltk::call("pack", Xml_widget::as_container(help_panel), "-expand", 1, "-fill", "x");
  // Buttons packed on the left line up in packing order, so OK must be packed before Apply; Cancel
  // takes the right end.
  Tcltk::call("pack", ok, "-side", "left", "-expand", 1);
  if (with_apply) Tcltk::call("pack", apply, "-side", "left", "-expand", 1);
  Tcltk::call("pack", cancel, "-side", "right", "-expand", 1);
  Tcltk::call("pack", buttons, "-side", "bottom", "-expand", 1, "-fill", "x");
  // Comes after the packing, which gives the dialog the size that centring needs.
  center(top, parent);

  // With Apply nothing waits here: the captured state lives on in the callbacks until the window
  // is destroyed, and the returned path names an open dialog.
  if (!with_apply) ModalBehaviour::add_to_win(top, field->as_text_widget(), modal);
  return top;
}

std::string small_dialog(bool with_apply, const std::string& initial, const std::string& help,
                         const std::string& title, const validator& validate, std::string_view parent) {
  return text_dialog(kind::Small, with_apply, initial, help, title, validate, parent);
}

std::string big_dialog(bool with_apply, const std::string& initial, const std::string& help,
                       const std::string& title, const validator& validate, std::string_view parent) {
  return text_dialog(kind::Big, with_apply, initial, help, title, validate, parent);
}

// ---------------------------------------------------------------------------
// Choice buttons and help holder

multiple_choice::multiple_choice(std::string_view parent, const std::vector<std::string>& choices,
                                 std::function<void(const std::string&)> on_change) {
  main_frm_ = Tcltk::new_child(parent, "choices");
  Tcltk::call("frame", main_frm_, "-background", background);
  // The variable belongs to the frame and is unset when the frame is destroyed.
  if (!choices.empty()) selected_choice_ = Tcltk::new_variable(main_frm_, "");
  // One function object shared by the buttons, so that any state it keeps is common to them rather
  // than copied per button.
  const auto changed = std::make_shared<const std::function<void(const std::string&)>>(std::move(on_change));
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // Named by position, since a choice text may hold spaces, dots or capitals that a Tk path name
    // does not allow: the third button is "choice2".
    const std::string b = Tcltk::child(main_frm_, "choice" + std::to_string(i));
    const std::string choice = choices[i];
    // Tk marks the button whose value equals the shared variable, so the texts must differ: two
    // equal choices would both show as selected.
    Tcltk::call("radiobutton", b, "-background", background, "-highlightthickness", 0, "-text", choice, "-value",
                choice, "-variable", selected_choice_, "-command",
                Tcltk::command(b, [changed, choice] { (*changed)(choice); }));
    Tcltk::call("grid", b, "-column", i, "-row", 0, "-sticky", "ew");
    // Equal weights share out the extra width among the columns, and "ew" stretches each button
    // over its column.
    Tcltk::call("grid", "columnconfigure", main_frm_, i, "-weight", 1);
    buttons_.push_back(b);
  }
  if (choices.empty()) throw Invalid_argument("No choice in multiple_choice");
  // Setting the variable selects the first button but does not run its command, hence the explicit
  // call that follows. That call happens inside the constructor, so whatever `on_change` uses must
  // exist before the object is made.
  Tcltk::set_var(selected_choice_, choices.front());
  (*changed)(choices.front());
}

// Gives an empty text once the frame is destroyed, because its variable has then been unset.
std::string multiple_choice::get_state() const { return Tcltk::get_var(selected_choice_).value_or(""); }

std::shared_ptr<help_holder> create(std::string_view parent) {
  auto h = std::make_shared<help_holder>();
  h->frame = Tcltk::new_child(parent, "helps");
  Tcltk::call("frame", h->frame);
  return h;
}

const std::string& as_container(const help_holder& h) { return h.frame; }

void replace_current(help_holder& h, Xml_widget::help_panel panel) {
  bool was_shown = false;
  if (h.current) {
    // Read before the panel is replaced, since the state belongs to the old one. With help open on
    // one choice, picking another opens its help too; a first panel keeps the state it was made
    // in.
    was_shown = h.current->is_shown();
    Tcltk::call("pack", "forget", Xml_widget::as_container(*h.current));
  }
  h.current = std::move(panel);
  Tcltk::call("pack", Xml_widget::as_container(*h.current), "-expand", 1, "-fill", "both");
  if (was_shown) h.current->show();
}

// ---------------------------------------------------------------------------
// Text and choices dialog

std::string text_and_choices(const std::string& initial, const title_and_help& titles,
                             const std::vector<std::string>& choices, const choice_validator& validate,
                             std::string_view parent) {
  const std::string top = dialog_toplevel(parent);
  const ModalBehaviour::modal_behaviour modal = ModalBehaviour::create(top);
  // Left empty because the choice buttons fill it in as soon as they are made.
  const std::string title_label = label_create(top, "title", "");
  const std::string entry = Tcltk::child(top, "field");
  Tcltk::call("entry", entry, "-background", Graphic_tools::white);
  const std::shared_ptr<help_holder> holder = create(top);
  const std::string buttons = button_frame_create(top);
  const auto errors =
      std::make_shared<Err_printer::label_err_printer>(std::string(Graphic_tools::dialog_background), top);
  Tcltk::update_idletasks();

  // Runs at each click on a choice as well as once at the start. The new panel must be made inside
  // the holder's frame, where `replace_current` packs it.
  auto choice_change = [=](const std::string& c) {
    const auto [title, help] = titles(c);
    replace_current(*holder, Xml_widget::xml_widget_create(holder->frame, help));
    Tcltk::call(title_label, "configure", "-text", title);
    Tcltk::call("wm", "title", top, title);
  };
  // The constructor calls `choice_change` for the first choice at once, which sets the label, the
  // help and the window title; the label and the holder must therefore be made before this line.
  const auto choice = std::make_shared<const multiple_choice>(top, choices, choice_change);

  const auto closed = std::make_shared<bool>(false);
  auto ok_action = [=] {
    if (*closed) return;
    const std::string s = Tcltk::call(entry, "get");
    if (s.empty()) return;
    try {
      // The choice is read at the moment of OK, so the validator gets the one selected last.
      validate(s, choice->get_state());
    } catch (const Error::Corvane_error& e) {
      show_reports(*errors, e);
      return;
    }
    *closed = true;
    modal.end_wait();
  };
  // Needs no test of the flag: repeating it changes nothing. It also serves as the destroy action,
  // and so runs once more after an OK when the window goes.
  auto cancel_action = [=] {
    *closed = true;
    modal.end_wait();
  };
  const std::string ok = button_create(buttons, "ok", I18n::transl("OK"), ok_action);
  const std::string cancel = button_create(buttons, "cancel", I18n::transl("Cancel"), cancel_action);
  Tcltk::call(entry, "insert", "end", initial);

  Ctkutils::bind_return_ok(top, ok_action);
  bind_added(top, "<Escape>", cancel_action);
  Tcltk::on_destroy(top, cancel_action);

  const std::vector<std::string> rows = {title_label,      entry, errors->as_container(), holder->frame,
                                         choice->as_container(), buttons};
  for (std::size_t r = 0; r < rows.size(); ++r) Tcltk::call("grid", rows[r], "-column", 0, "-row", r, "-sticky", "ew");
  Tcltk::call("pack", ok, "-side", "left", "-expand", 1);
  Tcltk::call("pack", cancel, "-side", "right", "-expand", 1);
  // The numbers are positions in `rows`. Row 1, the entry, gets no weight and keeps its height
  // when the window is stretched; the others share the extra height.
  for (int r : {0, 2, 3, 4, 5}) Tcltk::call("grid", "rowconfigure", top, r, "-weight", 1);
  Tcltk::call("grid", "columnconfigure", top, 0, "-weight", 1);
  center(top, parent);

  ModalBehaviour::add_to_win(top, entry, modal);
  return top;
}

// ---------------------------------------------------------------------------
// Choice and confirmation dialogs

void detail::choice_dialog(const std::string& title, const std::string& message,
                           const std::vector<std::string>& choices,
                           const std::function<void(const std::string&)>& on_ok, std::string_view parent) {
  const std::string top = dialog_toplevel(parent);
  // No action on a change: the selection is read only when OK is pressed.
  const auto choice = std::make_shared<const multiple_choice>(top, choices, [](const std::string&) {});
  const ModalBehaviour::modal_behaviour modal = ModalBehaviour::create(top);
  const std::string message_label = label_create(top, "message", message);

  const auto closed = std::make_shared<bool>(false);
  const auto chosen = std::make_shared<const std::function<void(const std::string&)>>(on_ok);
  auto ok_action = [=] {
    // The function runs before the flag is set: if it throws, the lines after it are skipped, the
    // dialog stays open and OK can be pressed again.
    if (*closed) return;
    (*chosen)(choice->get_state());
    *closed = true;
    modal.end_wait();
  };
  auto cancel_action = [=] {
    *closed = true;
    modal.end_wait();
  };
  const std::string ok = button_create(top, "ok", I18n::transl("OK"), ok_action);
  Ctkutils::bind_return_ok(top, ok_action);
  bind_added(top, "<Escape>", cancel_action);
  Tcltk::on_destroy(top, cancel_action);

  Tcltk::call("pack", message_label, "-side", "top");
  Tcltk::call("pack", choice->as_container(), "-expand", 1);
  Tcltk::call("pack", ok, "-side", "bottom", "-expand", 1);
  Tcltk::call("wm", "title", top, title);
  Tcltk::call("wm", "resizable", top, 0, 0);
  center(top, parent);

  // There is no text field, so the toplevel itself takes the focus; it carries its own binding
  // tag, so Return and Escape still reach the actions.
  ModalBehaviour::add_to_win(top, top, modal);
}

bool confirmation_dialog(const std::string& message, std::string_view parent) {
  const std::string top = dialog_toplevel(parent);
  const ModalBehaviour::modal_behaviour modal = ModalBehaviour::create(top);
  const std::string message_label = label_create(top, "message", message);
  const std::string buttons = button_frame_create(top);

  // False from the start and set only by OK, so each other way out answers no.
  const auto answer = std::make_shared<bool>(false);
  const auto closed = std::make_shared<bool>(false);
  auto ok_action = [=] {
    if (*closed) return;
    *answer = true;
    *closed = true;
    modal.end_wait();
  };
  // Leaves `answer` alone, because it also runs as the destroy action after an OK and must not
  // undo it.
  auto cancel_action = [=] {
    *closed = true;
    modal.end_wait();
  };
  const std::string ok = button_create(buttons, "ok", I18n::transl("OK"), ok_action);
  const std::string cancel = button_create(buttons, "cancel", I18n::transl("Cancel"), cancel_action);
  bind_added(top, "<Return>", ok_action);
  bind_added(top, "<Escape>", cancel_action);
  Tcltk::on_destroy(top, cancel_action);

  Tcltk::call("pack", message_label, "-side", "top");
  Tcltk::call("pack", ok, "-side", "left", "-expand", 1);
  Tcltk::call("pack", cancel, "-side", "right", "-expand", 1);
  Tcltk::call("pack", buttons, "-side", "bottom", "-expand", 1, "-fill", "x");
  Tcltk::call("wm", "title", top, "Confirmation");
  Tcltk::call("wm", "resizable", top, 0, 0);
  center(top, parent);

  ModalBehaviour::add_to_win(top, top, modal);
  // Read only after the modal run has ended, when no action can change it any more.
  return *answer;
}

}  // namespace Prompt
