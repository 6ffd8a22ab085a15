#include "file_extension.h"
#include "site_match.h"
#include "url.h"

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
  };
  for (const auto &c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.text), c.want) << c.pattern << " ~ " << c.text;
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
