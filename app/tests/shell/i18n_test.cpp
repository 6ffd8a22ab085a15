/*
 * Tests the Arabic translation table and the lookup and formatting built on it. The active
 * language is shared by the whole process and decides what tr and tr_fmt return, so tests that
 * switch it hold a guard that puts English back. Some tests walk every row for rules that all
 * translations must keep; others pin exact results for single texts, for the choice of language
 * and for the direction marks around values.
 */
#include "i18n.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace yorv::app;

namespace {

// Counts matches that don't overlap. `what` must not be empty, since an empty text matches at the
// same place again and the loop would not end.
std::size_t count_of(std::string_view s, std::string_view what) {
  std::size_t n = 0;
  for (auto at = s.find(what); at != std::string_view::npos; at = s.find(what, at + what.size()))
    ++n;
  return n;
}

// Restores English in the destructor, so it also happens when a failed ASSERT leaves the test
// early.
struct LanguageGuard {
  ~LanguageGuard() { set_active_language("en"); }
};

TEST(I18n, TableHasEveryRowWithMatchingArabic) {
  const auto table = translation_table();
  // Adding or removing a row means changing this number. It stops the test on a mismatch, before
  // the fixed indexes below are used.
  ASSERT_EQ(table.size(), 235u);
  std::set<std::string_view> seen;
  for (const auto &row : table) {
    SCOPED_TRACE(std::string(row.english));
    EXPECT_FALSE(row.english.empty());
    EXPECT_FALSE(row.arabic.empty());
    EXPECT_NE(row.english, row.arabic);
    // With unequal counts a translation would drop a value or show a gap.
    EXPECT_EQ(count_of(row.english, "{}"), count_of(row.arabic, "{}"));
    EXPECT_EQ(count_of(row.english, "\n"), count_of(row.arabic, "\n"));
    if (!seen.insert(row.english).second) {
      EXPECT_EQ(row.english, "Not found"); // the one key the table holds twice
    }
  }
  // These indexes pin the row order, so a row inserted earlier in the table shifts them.
  EXPECT_EQ(table[55].english, "Not found");
  EXPECT_EQ(table[124].english, "Not found");
  // The same Arabic in both rows makes it irrelevant which one a lookup finds.
  EXPECT_EQ(table[55].arabic, table[124].arabic);
  EXPECT_EQ(table[0].english, "Queued");
  EXPECT_EQ(table[206].english, "Exit");
  EXPECT_EQ(table[220].english,
            "The secret key file {} can't be used ({}), so new passwords and cookies can't be stored.");
  EXPECT_EQ(table[153].english, "Type the server, e.g. example.com");
}

// Downloads are "تحميل" in every Arabic text, as the menus and the side bar of the markup say, never the
// other word "تنزيل" (or its verb "نزّل").
TEST(I18n, ArabicTextsHaveOneWordForDownloads) {
  for (const auto &row : translation_table()) {
    SCOPED_TRACE(std::string(row.english));
    for (const std::string_view other : {"تنزيل", "نزّل"})
      EXPECT_EQ(row.arabic.find(other), std::string_view::npos) << other;
  }
}

TEST(I18n, ArabicTextsKeepPlaceholdersInOrderWithValues) {
  LanguageGuard g;
  set_active_language("ar");
  for (const auto &row : translation_table()) {
    const auto n = count_of(row.english, "{}");
    std::vector<std::string> values;
    // Numbered markers such as "<0>" and "<1>" tell the values apart in the result.
    for (std::size_t i = 0; i < n; ++i)
      values.push_back("<" + std::to_string(i) + ">");
    const std::string out = tr_fmt_values(row.english, values);
    std::size_t pos = 0;
    for (const auto &v : values) {
      // Searching from the end of the previous marker makes a swapped pair fail, while direction
      // marks between them do no harm.
      const auto at = out.find(v, pos);
      ASSERT_NE(at, std::string::npos) << row.english;
      pos = at + v.size();
    }
    EXPECT_EQ(out.find("{}"), std::string::npos) << row.english;
  }
}

TEST(I18n, TrCases) {
  LanguageGuard g;
  // Keys match exactly, including case and trailing blanks, and a text without a row comes back
  // unchanged, so file names and system errors can pass through. The code "AR" is not taken for
  // "ar" and leaves the text in English.
  struct Case {
    const char *lang;
    const char *in;
    const char *out;
  } cases[] = {
      {"en", "Exit", "Exit"},
      {"ar", "Exit", "خروج"},
      {"ar", "Queued", "في الانتظار"},
      {"ar", "Yes", "نعم"},
      {"ar", "About", "حول البرنامج"},
      {"ar", "exit", "exit"},
      {"ar", "Exit ", "Exit "},
      {"ar", "report.pdf", "report.pdf"},
      {"ar", "No such file or directory", "No such file or directory"},
      {"ar", "Restore Yorv Download", "استعادة Yorv Download"},
      {"ar", "", ""},
      {"AR", "Exit", "Exit"},
  };
  for (const auto &c : cases) {
    set_active_language(c.lang);
    EXPECT_EQ(tr(c.in), c.out) << c.lang << " " << c.in;
  }
}

TEST(I18n, TrFmtCases) {
  LanguageGuard g;
  set_active_language("en");
  EXPECT_EQ(tr_fmt("Tip {} of {}", 3, 12), "Tip 3 of 12");
  // A missing value leaves an empty gap; one too many is ignored.
  EXPECT_EQ(tr_fmt("Tip {} of {}", 3), "Tip 3 of ");
  EXPECT_EQ(tr_fmt("Tip {} of {}", 3, 12, 99), "Tip 3 of 12");
  EXPECT_EQ(tr_fmt("Exit"), "Exit");
  EXPECT_EQ(tr_fmt(""), "");
  // Doubled braces are no escape, unlike in std::format: the inner {} is filled and the outer pair
  // stays.
  EXPECT_EQ(tr_fmt("{{}}", "x"), "{x}");
  // A numbered placeholder is plain text, so "a" goes to the first bare {}.
  EXPECT_EQ(tr_fmt("{0} {}", "a"), "{0} a");
  EXPECT_EQ(tr_fmt("Could not start Yorv Download:\n\n{}", std::string("disk")),
            "Could not start Yorv Download:\n\ndisk");
  set_active_language("ar");
  EXPECT_EQ(tr_fmt("Tip {} of {}", 3, 12), "النصيحة 3 من 12");
  EXPECT_EQ(tr_fmt("Exit"), "خروج");
}

TEST(I18n, PickLanguage) {
  // A setting of exactly "en" or "ar" wins. Others, such as "xx", leave the choice to the system
  // list, where "ar-EG" and "AR-SA" both give Arabic. With no Arabic there, or an empty list, the
  // result is English.
  struct Case {
    const char *setting;
    std::vector<std::string> system;
    const char *out;
  } cases[] = {
      {"en", {"ar-EG"}, "en"}, {"ar", {"fr-FR"}, "ar"},       {"", {"ar-EG"}, "ar"},
      {"", {"AR-SA"}, "ar"},   {"", {"fr-FR"}, "en"},         {"", {}, "en"},
      {"AR", {"fr-FR"}, "en"}, {"ar-SA", {"en-US"}, "en"},    {"", {"a"}, "en"},
      {"", {"ar"}, "ar"},      {"xx", {"ar-EG", "en"}, "ar"},
  };
  for (const auto &c : cases)
    EXPECT_STREQ(pick_language(c.setting, c.system), c.out) << c.setting;
}

} // namespace

// In Arabic each value keeps its own direction inside the right-to-left sentence, a speed with its
// unit as one run, and a quoted name stands between guillemets, which turn with the sentence;
// English is unchanged.
TEST(I18n, ArabicValuesAreIsolated) {
  LanguageGuard g;
  set_active_language("en");
  EXPECT_EQ(tr_fmt("{} downloading  ·  {}/s", 1, "1.20 MB"), "1 downloading  ·  1.20 MB/s");
  set_active_language("ar");
  // U+2068 opens an isolated run and U+2069 closes it. The "/s" of the template is drawn inside
  // with the value, while the plain count 1 gets no marks.
  EXPECT_EQ(tr_fmt("{} downloading  ·  {}/s", 1, "1.20 MB"), "1 قيد التحميل  ·  \u20681.20 MB/s\u2069");
  EXPECT_EQ(tr_fmt("{} downloading  ·  {}/s", 3, "0 B"), "3 قيد التحميل  ·  \u20680 B/s\u2069");
  const std::string removed = tr_fmt("Remove “{}” from the download list?\n\nOnly the list entry is removed: "
                                     "the file stays on your computer.",
                                     "a.zip");
  EXPECT_NE(removed.find("«\u2068a.zip\u2069»"), std::string::npos) << removed;
  EXPECT_EQ(removed.find("“"), std::string::npos) << removed;
  // Plain figures take no marks and no unit.
  EXPECT_EQ(tr_fmt("Speed limiter: on ({} KB/s)", 500), "محدد السرعة: مفعّل (500 ك.ب/ث)");
}
