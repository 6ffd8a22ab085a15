#include "file_extension.h"
#include "site_match.h"
#include "url.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace yorv::engine;

TEST(SiteMatch, WildcardTable) {
  struct Case {
    const char *pattern, *text;
    bool want;
  } cases[] = {
      {"*.example.com", "cdn.example.com", true},
      {"*.example.com", "example.com", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"ÄB*", "äbc", true},
      {"?", "é", true},
      {"ab**", "ab", true},
      {"*x", "abxcx", true},
      {"a*", "A", true},
      // Stars and question marks in the text are plain characters: the pattern's wildcards still apply.
      {"*", "*x", true},
      {"a*b", "a*xb", true},
      {"*x", "*", false},
      {"a?c", "a*c", true},
      {"a?c", "a?c", true},
      {"a*", "a**", true},
      {"*?", "*", true},
      {"**", "?*", true},
      {"a*?*c", "a*c", true},
      {"a*?*c", "ac", false},
      // Pieces between stars in order, each at its leftmost place.
      {"*ab*ab*", "xabyab", true},
      {"*ab*ab*", "xaby", false},
      {"*aba*", "abba", false},
      {"*a?a*", "xaba", true},
      {"a*b?d*e", "aXbcdYbcde", true},
      {"*.b?z", "a.baz.bqz", true},
      {"*.b?z", "a.baz.bqzz", false},
      {"ab*ba", "aba", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.text), c.want) << c.pattern << " ~ " << c.text;
}

namespace {

// The plain definition, by dynamic programming over both texts (ASCII only).
bool reference_match(const std::string &p, const std::string &t) {
  std::vector<std::vector<char>> m(p.size() + 1, std::vector<char>(t.size() + 1, 0));
  m[0][0] = 1;
  for (size_t i = 1; i <= p.size(); ++i)
    m[i][0] = p[i - 1] == '*' && m[i - 1][0];
  for (size_t i = 1; i <= p.size(); ++i)
    for (size_t j = 1; j <= t.size(); ++j) {
      if (p[i - 1] == '*')
        m[i][j] = m[i - 1][j] || m[i][j - 1];
      else
        m[i][j] = (p[i - 1] == '?' || p[i - 1] == t[j - 1]) && m[i - 1][j - 1];
    }
  return m[p.size()][t.size()];
}

} // namespace

TEST(SiteMatch, WildcardAgreesWithThePlainDefinition) {
  std::mt19937 gen(11);
  struct Shape {
    const char *name;
    const char *pattern_chars;
    const char *text_chars;
    size_t max_pattern, max_text;
    bool between_stars; // the pattern becomes "*" + pattern + "*", a piece searched for in the text
  } shapes[] = {
      {"short pieces", "ab*?", "ab*?", 12, 16, false},
      {"one long piece", "ab?", "ab", 160, 400, false},
      {"long pieces searched for", "ab?", "ab", 160, 400, true},
      {"long pieces and stars", "aab?*", "ab", 300, 600, true},
  };
  for (const auto &shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::string pc = shape.pattern_chars, tc = shape.text_chars;
    for (int round = 0; round < 400; ++round) {
      std::string p, t;
      const size_t np = gen() % (shape.max_pattern + 1), nt = gen() % (shape.max_text + 1);
      for (size_t i = 0; i < np; ++i)
        p += pc[gen() % pc.size()];
      for (size_t i = 0; i < nt; ++i)
        t += tc[gen() % tc.size()];
      // Half the rounds make the text from the pattern, so that matches are common.
      if (round % 2 == 0) {
        t.clear();
        for (char c : p)
          t += c == '*' ? std::string(gen() % 4, tc[gen() % tc.size()])
                        : std::string(1, c == '?' ? tc[gen() % tc.size()] : c);
        if (gen() % 4 == 0 && !t.empty())
          t[gen() % t.size()] = tc[gen() % tc.size()];
      }
      if (shape.between_stars) {
        p = "*" + p + "*";
        t = std::string(gen() % 200, tc[gen() % tc.size()]) + t + std::string(gen() % 50, tc[0]);
      }
      ASSERT_EQ(wildcard_match(p, t), reference_match(p, t)) << p << " ~ " << t;
    }
  }
}

TEST(SiteMatch, LongPiecesWithQuestionMarks) {
  // Pieces longer than a machine word, with "?" at both ends and inside, against long texts.
  std::string piece;
  for (int i = 0; i < 3000; ++i)
    piece += i % 7 == 3 ? '?' : static_cast<char>('a' + i % 5);
  std::string text = std::string(20000, 'a') + piece + "tail";
  for (size_t i = 0; i < piece.size(); ++i)
    if (piece[i] == '?')
      text[20000 + i] = 'z';
  EXPECT_TRUE(wildcard_match("*" + piece + "*", text));
  EXPECT_TRUE(wildcard_match("*" + piece + "tail", text));
  EXPECT_FALSE(wildcard_match("*" + piece + "x*", text));
  text[20000 + 1] = 'q'; // one character of the only place differs
  EXPECT_FALSE(wildcard_match("*" + piece + "*", text));
}

TEST(SiteMatch, HostAgainstSiteEntry) {
  struct Case {
    const char *host, *entry;
    bool want;
  } cases[] = {
      {"example.com", "example.com", true},
      {"dl.example.com", "example.com", true},
      {"badexample.com", "example.com", false},
      {"example.com", "  http://https://Example.COM/path ", true},
      {"example.com", "HTTP://example.com", false}, // prefixes are matched as written
      {"example.com", "https://example.com/", true},
      {"example.com", "/path", false},
      {"example.com", "   ", false},
      {"cdn.example.com", "*.EXAMPLE.com", true},
      {"example.com", "exampl?.com", false}, // "?" is literal without "*"
      {"example.com", "exampl?.com*", true},
      {"example.com", "example.com:8080", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(host_matches_site(c.host, c.entry), c.want) << c.host << " vs '" << c.entry << "'";
}

TEST(FileName, ExtensionTable) {
  struct Case {
    const char *name, *want;
  } cases[] = {{"archive.tar.gz", "gz"},
               {"a.TAR.GZ", "gz"},
               {".profile", ""},
               {"summary.", ""},
               {"noext", ""},
               {"x.Ä", "Ä"},
               {"", ""}};
  for (const auto &c : cases)
    EXPECT_EQ(file_extension(c.name), c.want) << c.name;
}

TEST(Url, HostAndParts) {
  EXPECT_EQ(url_host("https://Dl.Example.COM:8443/a?b=1").value_or(""), "dl.example.com");
  EXPECT_FALSE(url_host("not a url"));
  auto p = parse_url("http://user:p%40ss@[::1]/x?y");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->host, "::1");
  EXPECT_EQ(p->port, 80);
  EXPECT_EQ(p->password, "p@ss");
  EXPECT_EQ(p->query, "y");
}
