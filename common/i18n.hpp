// Translation of the texts the system shows or writes.
//
// Texts are written in English in the code and serve as keys; the lexicon
// file "corvane.lexicon" beside the program gives their translations per
// language. The lexicon is read at the first translation and read again
// whenever the file's modification time is later than at the last reading,
// so an edited lexicon takes effect in a running program.
//
// Lexicon file: lines separated by line feeds. A line ending with a
// backslash continues on the next one (the backslash goes, and so do the
// leading blanks and tabs of the next line). A line "highlight_missing"
// turns highlighting on; a line starting with four spaces is a key, and the
// lines after it ("lang: text") until a line without ':' are its entry:
//
//     Open file
//   fr: Ouvrir un fichier
//   de: Datei laden
//
// (the key line starts with exactly four spaces). In a text, " ." at the end
// keeps the blank and drops the dot, and a backslash followed by n is a line
// feed.
//
// The state (lexicon path, entries, language, highlighting) lives in this
// unit for the whole run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace I18n {

// Sets the lexicon path to "corvane.lexicon" in the directory of the program
// as invoked (`argv0`); when argv0 has no directory part, the directory of
// the running executable. Sets the language "en".
void init(const char* argv0);
// Uses another lexicon file (tests, tools); the next translation reads it.
void set_lexicon_file(const std::string& path);
const std::string& lexicon_file();

// The translation of `key`; the key itself when the language is empty and
// the lexicon has no entry; otherwise the missing form of the key when there
// is no usable translation.
std::string transl(std::string_view key);
// The translation of a printf format, for `Printf::sprintf`: a translation
// whose conversions differ from the key's is refused (the missing form of
// the key is returned), so a lexicon cannot make a format misread its
// arguments.
std::string ftransl(std::string_view format);
// For help texts ("~syntax port"...): the translation when there is one and
// it differs from the key. Never the missing form.
std::optional<std::string> ptransl(std::string_view key);
// `transl`, or the key itself when the translation holds a byte >= 128.
std::string n8transl(std::string_view key);
// True when some byte of the text is >= 128.
bool contain_utf_8_chars(std::string_view text);

// Changes the language; the next translation reads the lexicon again.
void set_lang(const std::string& lang);
const std::string& current_lang();
// When set, untranslated texts are shown between braces.
void highlight_missing(bool on);

// Reads the whole lexicon file again (nothing changes when it cannot be
// opened).
void read_lexicon();

// What the lexicon holds for a key.
struct Lookup {
  enum Kind { No_entry, No_translation, Translation };
  Kind kind = No_entry;
  std::string text;  // the translation (kind Translation)
};
// Refreshes the lexicon when its file changed, then looks the key up.
Lookup gen_transl(std::string_view key);

// The conversion test: true when `translation` has the same sequence of
// conversions as `format`, each named by the character after its '%'.
bool check_format(std::string_view format, std::string_view translation);
// `translation` when it passes the conversion test and its conversions are
// exactly those of `format` for `Printf::sprintf`; the missing form of
// `format` otherwise.
std::string valid_format(std::string_view format, std::string_view translation);
// "{key}" when highlighting, the key otherwise.
std::string missing(std::string_view key);

// Conditional composition of phrases: the words joined with blanks, then
// @(xy) sets the flags x and y, @(c?then:else) chooses by flag c, and
// @(n-) / @(n--) move the text after the n-th blank before it to the end
// of the text / after the next word.
std::string ctransl(const std::vector<std::string>& words);

}  // namespace I18n
