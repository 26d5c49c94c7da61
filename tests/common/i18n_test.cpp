/*
 * Checks translation from a lexicon file through the global state of I18n: the file path, the
 * current language, the highlighting flag and the translations read so far. The Lexicon fixture
 * resets the settings, and its tests write a file, choose a language and look keys up. A look-up
 * rereads just a newer file, while set_lang with another language forces a reading, so writing the
 * file before switching language makes sure it is read. The remaining tests need no lexicon: they
 * compare printf formats, test bytes, derive the lexicon path from a program name and compose
 * sentences from words with embedded directives.
 */
#include "common/i18n.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/printf.hpp"
#include "support/guards.hpp"
#include "support/scratch.hpp"

namespace {

// A lexicon file of the test's own, with a modification time set
// explicitly (no sleeping between versions).
class Lexicon : public ::testing::Test {
 protected:
  const std::string path = Test_support::scratch_dir("i18n") + "/corvane.lexicon";

  void SetUp() override {
    ::unlink(path.c_str());
    I18n::set_lexicon_file(path);
    I18n::set_lang("en");
    I18n::highlight_missing(false);
  }
  // The settings are global to the process, so they are put back for tests that do not use this
  // fixture.
  void TearDown() override {
    ::unlink(path.c_str());
    I18n::highlight_missing(false);
    I18n::set_lang("en");
  }

  void write(const std::string& content, std::time_t mtime = 1'000'000'000) {
    {
      // The inner block closes the stream before the time is set; a write flushed later would
      // replace that time. Binary mode keeps carriage returns and line breaks as given.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << content;
    }
    set_mtime(mtime);
  }
  void set_mtime(std::time_t mtime) {
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  // Reads `content` under language `lang` and translates `key`.
  std::string in(const std::string& lang, const std::string& key) {
    I18n::set_lang(lang);
    return I18n::transl(key);
  }
};

// A key line starts with four spaces, its translations follow as language, colon and text, and an
// empty line closes the entry.
const char* const save_entry =
    "# Translations\n"
    "    Save\n"
    "fr: Enregistrer\n"
    "\n";

}  // namespace

TEST_F(Lexicon, WithoutAFileTextsStayUntranslated) {
  EXPECT_EQ(in("fr", "Save"), "Save");
  EXPECT_EQ(I18n::ftransl("%d files"), "%d files");
  EXPECT_EQ(I18n::ptransl("~syntax port"), std::nullopt);
  // The language is already fr, so set_lang forces no reading; the look-up itself has to notice
  // that the file now exists. Its highlight_missing line turns on the braces.
  write(std::string("highlight_missing\n") + save_entry);
  EXPECT_EQ(in("fr", "Open"), "{Open}");
  EXPECT_EQ(in("fr", "Save"), "Enregistrer");
}

TEST_F(Lexicon, ChoosesTheLanguageOrItsPrefixAndHighlightsTheRest) {
  write(std::string(save_entry) +
        "    Open file\n"
        "fr: Ouvrir un fichier\n"
        "fr_CA: Ouvrir un dossier\n"
        "de: Datei laden\n"
        "\n");
  EXPECT_EQ(in("fr", "Save"), "Enregistrer");
  EXPECT_EQ(in("fr_BE", "Save"), "Enregistrer");  // prefix
  EXPECT_EQ(in("fr_CA", "Open file"), "Ouvrir un dossier");
  EXPECT_EQ(in("fr_BE", "Open file"), "Ouvrir un fichier");
  EXPECT_EQ(in("de", "Open file"), "Datei laden");
  EXPECT_EQ(in("de", "Save"), "Save");
  I18n::highlight_missing(true);
  EXPECT_EQ(in("de", "Save"), "{Save}");           // entry without a German line
  EXPECT_EQ(in("de", "Unknown"), "{Unknown}");     // no entry
  EXPECT_EQ(I18n::n8transl("Save"), "{Save}");
  EXPECT_EQ(I18n::missing("k"), "{k}");
  // The empty language translates every key of the lexicon by itself and
  // leaves the others as they are.
  EXPECT_EQ(in("", "Open file"), "Open file");
  EXPECT_EQ(in("", "Unknown"), "Unknown");
  EXPECT_EQ(I18n::gen_transl("Save").kind, I18n::Lookup::Translation);
}

TEST_F(Lexicon, LookupKinds) {
  write(std::string(save_entry) + "    Close\nde: Schliessen\n\n");
  // Close has an entry without French and Quit has no entry; transl shows both alike, so
  // gen_transl is what tells them apart.
  I18n::set_lang("fr");
  EXPECT_EQ(I18n::gen_transl("Save").kind, I18n::Lookup::Translation);
  EXPECT_EQ(I18n::gen_transl("Save").text, "Enregistrer");
  EXPECT_EQ(I18n::gen_transl("Close").kind, I18n::Lookup::No_translation);
  EXPECT_EQ(I18n::gen_transl("Quit").kind, I18n::Lookup::No_entry);
}

TEST_F(Lexicon, HelpTextsFallBackToEnglish) {
  write(
      "    ~syntax port\n"
      "en: syntax: direction type name\n"
      "\n"
      "    ~syntax reference\n"
      "en: english help\n"
      "fr: aide\n"
      "\n"
      "    Same\n"
      "fr: Same\n"
      "\n"
      "    plain\n"
      "en: English only\n"
      "\n");
  for (const char* lang : {"fr", "de", "en"}) {
    I18n::set_lang(lang);
    EXPECT_EQ(I18n::ptransl("~syntax port"), "syntax: direction type name") << lang;
  }
  I18n::set_lang("fr");
  EXPECT_EQ(I18n::ptransl("~syntax reference"), "aide");
  EXPECT_EQ(I18n::ptransl("~syntax dependence"), std::nullopt);  // no entry
  EXPECT_EQ(I18n::ptransl("Same"), std::nullopt);                // translation equal to the key
  EXPECT_EQ(I18n::ptransl("plain"), std::nullopt);               // no fallback without "~"
  I18n::highlight_missing(true);
  EXPECT_EQ(I18n::ptransl("plain"), std::nullopt);  // never the missing form
}

TEST_F(Lexicon, TextTransformations) {
  write(
      "    dot\n"
      "fr: fin avec blanc .\n"
      "\n"
      "    lone dot\n"
      "fr: .\n"
      "\n"
      "    short\n"
      "fr:  .\n"
      "\n"
      "    lines\n"
      "fr: un\\ndeux\\n\n"
      "\n"
      "    raw\n"
      "fr: a\\nb\\tc\\nd\n"
      "\n"
      "    continued\n"
      "fr: une ligne \\\n"
      "   \t  longue\\\n"
      "\tfin\n"
      "\n"
      "    no separator\n"
      "fr:\n"
      "fr_CA:x\n"
      "\n"
      "    crlf\r\n"
      "fr: avec retour\r\n"
      "\n");
  I18n::set_lang("fr");
  EXPECT_EQ(I18n::transl("dot"), "fin avec blanc ");
  EXPECT_EQ(I18n::transl("lone dot"), "");
  EXPECT_EQ(I18n::transl("short"), " .");  // under three characters: kept
  EXPECT_EQ(I18n::transl("lines"), "un\ndeux\n");
  // The first \n becomes a line break; \t stays as two characters, and so does the \n that follows
  // it.
  EXPECT_EQ(I18n::transl("raw"), "a\nb\\tc\\nd");
  // Each joined line loses its leading blanks; the space before the first backslash is kept, and
  // without one the words run together, as in longuefin.
  EXPECT_EQ(I18n::transl("continued"), "une ligne longuefin");
  EXPECT_EQ(I18n::transl("no separator"), "");  // exact language with an empty text
  // A carriage return stays part of the line, key and text alike.
  EXPECT_EQ(I18n::transl("crlf\r"), "avec retour\r");
  EXPECT_EQ(I18n::transl("crlf"), "crlf");
}

TEST_F(Lexicon, EntryBoundaries) {
  write(
      "    first\n"
      "de: erste\n"
      "    second\n"  // no empty line: ends the entry of "first" and is lost
      "fr: deuxieme\n"
      "\n"
      "    third\n"
      "de: dritte\n"
      "fr_CA: troisieme\n"  // found: the rest of the entry is read as plain lines
      "    fourth\n"
      "fr_CA: quatrieme\n"
      "\n"
      "    fifth\n"
      "de: x\n"
      "    sixth: with a colon\n"  // a translation line of "fifth"
      "es: sexto\n"
      "\n"
      "    dup\n"
      "fr: ancien\n"
      "\n"
      "    dup\n"
      "fr: nouveau\n"
      "\n"
      "    last\n"
      "de: letzte\n"
      "fr: dernier");  // end of the file inside an entry: the pending text
  I18n::set_lang("fr_CA");
  I18n::highlight_missing(true);
  // While no fr_CA line has been found, an indented line without a colon just ends the entry, so
  // second is not taken as a key.
  EXPECT_EQ(I18n::transl("first"), "{first}");
  EXPECT_EQ(I18n::transl("second"), "{second}");
  EXPECT_EQ(I18n::gen_transl("second").kind, I18n::Lookup::No_entry);
  EXPECT_EQ(I18n::transl("third"), "troisieme");
  // The exact fr_CA line settles third at once, so the next indented line opens an entry of its
  // own even without an empty line between.
  EXPECT_EQ(I18n::transl("fourth"), "quatrieme");
  EXPECT_EQ(I18n::transl("fifth"), "{fifth}");
  EXPECT_EQ(I18n::gen_transl("sixth: with a colon").kind, I18n::Lookup::No_entry);
  EXPECT_EQ(I18n::transl("dup"), "nouveau");  // the later entry wins
  // A text for the prefix fr waits until the entry ends, since an exact fr_CA line could still
  // follow; the end of the file releases it.
  EXPECT_EQ(I18n::transl("last"), "dernier");
}

TEST_F(Lexicon, EndOfFileInsideAContinuation) {
  write(
      "    kept\n"
      "fr: garde\n"
      "\n"
      "    cut\n"
      "fr: coupe \\");
  I18n::set_lang("fr");
  EXPECT_EQ(I18n::transl("kept"), "garde");
  // The unfinished text is thrown away but the entry remains, hence No_translation and not
  // No_entry.
  EXPECT_EQ(I18n::gen_transl("cut").kind, I18n::Lookup::No_translation);
}

TEST_F(Lexicon, RereadsOnlyANewerFile) {
  write(save_entry, 1'000'000'000);
  EXPECT_EQ(in("fr", "Save"), "Enregistrer");
  write("    Save\nfr: Sauver\n\n", 1'000'000'000);  // same time: not read again
  EXPECT_EQ(I18n::transl("Save"), "Enregistrer");
  set_mtime(1'000'000'100);
  EXPECT_EQ(I18n::transl("Save"), "Sauver");
  set_mtime(999'999'000);  // older: not read again
  write("    Save\nfr: Garder\n\n", 999'999'000);
  EXPECT_EQ(I18n::transl("Save"), "Sauver");
  // set_lang with the current language does nothing; another one forces a
  // reading.
  I18n::set_lang("fr");
  EXPECT_EQ(I18n::transl("Save"), "Sauver");
  I18n::set_lang("fr_BE");
  // Read in spite of the older time, and found through the prefix fr.
  EXPECT_EQ(I18n::transl("Save"), "Garder");
  // A file that disappears leaves the last translations in use.
  ::unlink(path.c_str());
  EXPECT_EQ(I18n::transl("Save"), "Garder");
  // A path that cannot be read is like a missing file.
  I18n::set_lexicon_file(CORVANE_TEST_TMP);
  // Changing the path drops the translations in use, whereas removing the file above kept them.
  EXPECT_EQ(I18n::transl("Save"), "Save");
}

TEST_F(Lexicon, FormatsKeepTheirConversions) {
  write(
      "    %d files\n"
      "fr: fichiers : %d\n"
      "de: %s Dateien\n"
      "\n"
      "    Internal error [%s %s]\n"
      "fr: Erreur interne [%s %s]\n"
      "de: Interner Fehler [%d %s]\n"
      "\n"
      "    %5s items\n"
      "fr: %5d articles\n"
      "de: %5s Artikel\n"
      "\n"
      "    %.2f second(s)\n"
      "fr: %.2f seconde(s)\n"
      "\n");
  I18n::set_lang("fr");
  EXPECT_EQ(I18n::ftransl("%d files"), "fichiers : %d");
  EXPECT_EQ(Printf::sprintf(I18n::ftransl("Internal error [%s %s]"), "boom", "X.f"), "Erreur interne [boom X.f]");
  EXPECT_EQ(I18n::ftransl("%.2f second(s)"), "%.2f seconde(s)");
  I18n::set_lang("de");
  // The German text has %s where the key has %d, so the key itself comes back, in braces once
  // highlighting is on.
  EXPECT_EQ(I18n::ftransl("%d files"), "%d files");
  EXPECT_EQ(I18n::ftransl("Internal error [%s %s]"), "Internal error [%s %s]");
  I18n::highlight_missing(true);
  EXPECT_EQ(I18n::ftransl("%d files"), "{%d files}");
  EXPECT_EQ(I18n::ftransl("Internal error [%s %s]"), "{Internal error [%s %s]}");
  I18n::highlight_missing(false);
  EXPECT_EQ(I18n::ftransl("%5s items"), "%5s Artikel");
  // "%5d" passes the character-after-'%' test against "%5s" but would read
  // a text as an integer: refused.
  I18n::set_lang("fr");
  EXPECT_TRUE(I18n::check_format("%5s items", "%5d articles"));
  EXPECT_EQ(I18n::ftransl("%5s items"), "%5s items");
}

TEST(I18nFormat, CheckFormatComparesTheConversionSequences) {
  struct Case {
    const char* format;
    const char* translation;
    bool ok;
  };
  // The characters after each '%' are compared in order. For "100%% of %s" that is '%' then 's',
  // while "%s : 100%%" gives 's' then '%', so the pair is refused; in "taux % x" the blank counts
  // as a conversion that the key lacks.
  const Case cases[] = {
      {"%d files", "files: %d", true},
      {"%d files", "%s files", false},
      {"Internal error [%s %s]", "Erreur [%s %s]", true},
      {"Internal error [%s %s]", "Erreur [%s %d]", false},
      {"Internal error [%s %s]", "Erreur [%s]", false},
      {"%s and %d", "%d and %s", false},
      {"100%% of %s", "%s : 100%%", false},
      {"100%% of %s", "100%% de %s", true},
      {"%5d", "%5s", true},  // only the character after '%' is compared
      {"rate %", "taux", true},  // a final '%' is no conversion
      {"rate", "taux %", true},
      {"rate", "taux % x", false},
      {"", "", true},
      {"", "%", true},
      {"", "%d", false},
      {"", "%d ", false},
      {"%s", "", false},
      {"a%s", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(I18n::check_format(c.format, c.translation), c.ok) << c.format << " / " << c.translation;
}

TEST(I18nFormat, ValidFormatRefusesWhatPrintfWouldRefuse) {
  // A refused translation would come back in braces if highlighting were on, and this test has no
  // fixture to switch it off.
  I18n::highlight_missing(false);
  EXPECT_EQ(I18n::valid_format("%s files", "%s fichiers"), "%s fichiers");
  EXPECT_EQ(I18n::valid_format("%s files", "%n fichiers"), "%s files");
  EXPECT_EQ(I18n::valid_format("%d", "%*d"), "%d");
  // Both have 5 after the '%', so check_format accepts the pair; valid_format also looks at the
  // conversion itself.
  EXPECT_EQ(I18n::valid_format("%5s", "%5d"), "%5s");
  EXPECT_EQ(I18n::valid_format("%d files", "%d fichiers %"), "%d files");  // a final '%' Printf refuses
}

TEST(I18nText, Bytes) {
  EXPECT_FALSE(I18n::contain_utf_8_chars("plain ascii ~"));
  EXPECT_TRUE(I18n::contain_utf_8_chars("caf\xc3\xa9"));
  EXPECT_TRUE(I18n::contain_utf_8_chars("\x80"));
  EXPECT_FALSE(I18n::contain_utf_8_chars(""));
}

TEST_F(Lexicon, N8translKeepsTheKeyForWideTexts) {
  write("    Open\nfr: Ouvrir\n\n    Delete\nfr: Supprim\xc3\xa9\n\n");
  I18n::set_lang("fr");
  EXPECT_EQ(I18n::n8transl("Open"), "Ouvrir");
  EXPECT_EQ(I18n::n8transl("Delete"), "Delete");
  EXPECT_EQ(I18n::transl("Delete"), "Supprim\xc3\xa9");
}

TEST(I18nPath, LexiconBesideTheProgram) {
  // The path is saved before the first init and put back when the test ends, even after a failed
  // assertion.
  const Test_support::scope_exit restore([saved = I18n::lexicon_file()] { I18n::set_lexicon_file(saved); });
  I18n::init("/opt/corvane/bin/corvane-tui");
  EXPECT_EQ(I18n::lexicon_file(), "/opt/corvane/bin/corvane.lexicon");
  EXPECT_EQ(I18n::current_lang(), "en");
  I18n::init("./corvane");
  EXPECT_EQ(I18n::lexicon_file(), "./corvane.lexicon");
  I18n::init("/corvane");
  EXPECT_EQ(I18n::lexicon_file(), "/corvane.lexicon");
  // Found through the PATH: the directory of the executable, this test
  // program's build directory, not the current directory.
  I18n::init("corvane");
  EXPECT_EQ(I18n::lexicon_file(),
            std::filesystem::canonical(CORVANE_BINARY_DIR "/tests").string() + "/corvane.lexicon");
}

TEST(I18nCompose, FlagsChoicesAndMoves) {
  struct Case {
    std::vector<std::string> words;
    const char* text;
  };
  // @(ab) sets the flags a and b, and @(a?b?1:2:3) tests them: both set give 1, a alone 2, neither
  // 3. @(1-) moves the last word to the end of the sentence, @(1--) past the next word alone, and
  // @(2-) moves two words to the end, so a b c d becomes a d b c. @(&) drops the space before the
  // next word, and an unclosed @( stays as text.
  const Case cases[] = {
      {{"@(p)", "file", "@(p?s:)"}, " file s"},
      {{"file", "@(p?s:)"}, "file "},
      {{"@(ab)x", "@(a?b?1:2:3)"}, "x 1"},
      {{"@(a)x", "@(a?b?1:2:3)"}, "x 2"},
      {{"x", "@(a?b?1:2:3)"}, "x 3"},
      {{"@(x)", "@(a?yes)"}, " "},
      {{"a", "b", "c@(1-)", "d", "e"}, "a b d e c"},
      {{"a", "b", "c@(1--)", "d", "e"}, "a b d c e"},
      {{"a", "b", "c@(2-)", "d"}, "a d b c"},
      {{"un@(&)", "deux"}, "undeux"},
      {{"plain", "words"}, "plain words"},
      {{"open", "@(", "unclosed"}, "open @( unclosed"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(I18n::ctransl(c.words), c.text) << c.text;
  // Deep nesting needs no deep stack.
  std::string deep = "@(";
  // Each a? nests one more choice without an alternative. The first word sets a, so 100,000 tests
  // succeed and leave x, after the space that joins the two words.
  for (int i = 0; i < 100000; ++i) deep += "a?";
  deep += "x)";
  EXPECT_EQ(I18n::ctransl({"@(a)", deep}), " x");
}
