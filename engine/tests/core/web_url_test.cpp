#include "web_url.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "node_url.h"
#include "private_network.h"

using namespace yorv::engine;

namespace {

constexpr const char *page = "http://h.test/dir/page.html";

struct Case {
  const char *base; // nullptr: parsed on its own
  const char *input;
  const char *want; // the href, or the failure's message after "!"
};

// Each expected text is what a browser gives (Node's URL where it runs agrees with every one).
const Case cases[] = {
    // How a page's links differ from a plain join.
    {page, "files\\back.zip", "http://h.test/dir/files/back.zip"},
    {page, "sub\\page.html", "http://h.test/dir/sub/page.html"},
    {page, "q\"q.zip", "http://h.test/dir/q%22q.zip"},
    {page, "e<f.zip", "http://h.test/dir/e%3Cf.zip"},
    {page, "{brace}.zip", "http://h.test/dir/%7Bbrace%7D.zip"},
    {page, "?a=b c", "http://h.test/dir/page.html?a=b%20c"},
    {page, "http://h.test:80/x.zip", "http://h.test/x.zip"},
    {page, "https://h.test:443/x.zip", "https://h.test/x.zip"},
    {page, "caf\xC3\xA9.zip", "http://h.test/dir/caf%C3%A9.zip"},
    {page, "caf%c3%a9.zip", "http://h.test/dir/caf%c3%a9.zip"},
    {page, "http:rel.zip", "http://h.test/dir/rel.zip"},
    {page, "./?q", "http://h.test/dir/?q"},
    {page, ".//x", "http://h.test/dir//x"},
    {"http://h.test/t/sub/", "%2e%2e/secret.html", "http://h.test/t/secret.html"},
    {"http://h.test/t/sub/", "/t/sub/%2e%2e/secret.html", "http://h.test/t/secret.html"},
    // Dot segments in every spelling.
    {"http://h.test/t/sub/", ".%2E/x", "http://h.test/t/x"},
    {"http://h.test/t/sub/", "%2E./x", "http://h.test/t/x"},
    {"http://h.test/t/sub/", "%2e%2E", "http://h.test/t/"},
    {"http://h.test/t/sub/", "%2e/x", "http://h.test/t/sub/x"},
    {"http://h.test/t/sub/", "..\\..\\..\\x", "http://h.test/x"},
    {"http://h.test/t/sub/", "...", "http://h.test/t/sub/..."},
    {"http://h.test/t/sub/", "%2e%2e%2fx", "http://h.test/t/sub/%2e%2e%2fx"},
    {"http://h.test/t/sub/", "a/./b/../c", "http://h.test/t/sub/a/c"},
    {"http://h.test/t/sub/", "a/..", "http://h.test/t/sub/"},
    {"http://h.test/t/sub/", ".", "http://h.test/t/sub/"},
    {"http://h.test/t/sub/", "..", "http://h.test/t/"},
    // Relative forms.
    {page, "", "http://h.test/dir/page.html"},
    {page, "x.zip", "http://h.test/dir/x.zip"},
    {page, "/root.zip", "http://h.test/root.zip"},
    {page, "../files/x.zip", "http://h.test/files/x.zip"},
    {page, "?p=2", "http://h.test/dir/page.html?p=2"},
    {page, "#top", "http://h.test/dir/page.html#top"},
    {"http://h.test/a?q#f", "#g", "http://h.test/a?q#g"},
    {"http://h.test/a?q#f", "?", "http://h.test/a?"},
    {page, "//other.test/y", "http://other.test/y"},
    {page, "\\\\other.test\\y", "http://other.test/y"},
    {page, "/\\other.test/y", "http://other.test/y"},
    {page, "https:other.test/y", "https://other.test/y"},
    {page, "https:///other.test/y", "https://other.test/y"},
    {page, "HTTP://H.TEST/Path", "http://h.test/Path"},
    {page, "http:/x.zip", "http://h.test/x.zip"},
    // Trimming and removals.
    {page, "  \x01 x.zip \x1F ", "http://h.test/dir/x.zip"},
    {page, "a\tb\nc\rd.zip", "http://h.test/dir/abcd.zip"},
    {page, "ht\ttp://other.test/", "http://other.test/"},
    {page, "a b.zip", "http://h.test/dir/a%20b.zip"},
    // The encode sets.
    {page, "a^b|c`d.zip", "http://h.test/dir/a^b|c%60d.zip"},
    {page, "?x=\"<>'`{}^|", "http://h.test/dir/page.html?x=%22%3C%3E%27`{}^|"},
    {page, "#a b\"<>`'", "http://h.test/dir/page.html#a%20b%22%3C%3E%60'"},
    {page, "?caf\xC3\xA9", "http://h.test/dir/page.html?caf%C3%A9"},
    {page, "100%.zip", "http://h.test/dir/100%.zip"},
    {page, "%zz%2", "http://h.test/dir/%zz%2"},
    {page, "a?b?c#d#e", "http://h.test/dir/a?b?c#d#e"},
    {page, "a\x7F.zip", "http://h.test/dir/a%7F.zip"},
    // Userinfo.
    {nullptr, "http://us er:p@ss:w@h.test/", "http://us%20er:p%40ss%3Aw@h.test/"},
    {nullptr, "http://:@h.test/", "http://h.test/"},
    {nullptr, "http://u@h.test/", "http://u@h.test/"},
    {nullptr, "http://:p@h.test/", "http://:p@h.test/"},
    // Ports.
    {nullptr, "http://h.test:/x", "http://h.test/x"},
    {nullptr, "http://h.test:0080/x", "http://h.test/x"},
    {nullptr, "http://h.test:8080/x", "http://h.test:8080/x"},
    {nullptr, "https://h.test:80/x", "https://h.test:80/x"},
    {nullptr, "http://h.test:65535", "http://h.test:65535/"},
    // Hosts.
    {nullptr, "http://EXAMPLE.com./", "http://example.com./"},
    {nullptr, "http://ex%41mple.com/", "http://example.com/"},
    {nullptr, "http://a_b.test/", "http://a_b.test/"},
    {nullptr, "http://caf\xC3\xA9.fr/", "http://xn--caf-dma.fr/"},
    {nullptr, "http://CAF\xC3\x89.fr/", "http://xn--caf-dma.fr/"},
    {nullptr, "http://caf%C3%A9.fr/", "http://xn--caf-dma.fr/"},
    {nullptr, "http://xn--caf-dma.fr/", "http://xn--caf-dma.fr/"},
    {nullptr, "http://\xE4\xBE\x8B\xE3\x80\x82\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88/",
     "http://xn--fsq.xn--zckzah/"},
    {nullptr, "http://fa\xC3\x9F.de/", "http://xn--fa-hia.de/"},
    {nullptr, "http://a..b/", "http://a..b/"},
    {nullptr, "http://\xE2\x98\x83.net/", "http://xn--n3h.net/"},
    {nullptr, "http://-caf\xC3\xA9-.fr/", "http://xn---caf--esa.fr/"},
    {nullptr, "http://\xC3\xA9$.test/", "http://xn--$-9fa.test/"},
    {nullptr, "http://x\xE2\x80\x8D.test/", "!invalid international domain name"},
    {nullptr, "http://xn--.test/", "!invalid international domain name"},
    // The bidi rule holds for each right-to-left label, not for the labels beside it.
    {nullptr, "http://1.\xD9\x8A/", "http://1.xn--mhb/"},
    {nullptr, "http://1.xn--mhb/", "http://1.xn--mhb/"},
    {nullptr, "http://0a.\xD7\x90/", "http://0a.xn--4db/"},
    {nullptr, "http://1.\xD7\x90\xD7\x91/", "http://1.xn--4dbc/"},
    {nullptr, "http://\xD7\x90.a/", "http://xn--4db.a/"},
    {nullptr,
     "http://\xD8\xA7"
     "1.com/",
     "http://xn--1-ymc.com/"},
    {nullptr,
     "http://\xD7\x90"
     "a.test/",
     "!invalid international domain name"},
    {nullptr, "http://\xD7\x90-.test/", "!invalid international domain name"},
    {nullptr,
     "http://\xD8\xA7\xD9\xA1"
     "1.test/",
     "!invalid international domain name"},
    {nullptr, "http://xn--a-zhc.test/", "!invalid international domain name"},
    // IPv4 in its forms.
    {nullptr, "http://127.0.0.1/", "http://127.0.0.1/"},
    {nullptr, "http://0x7f.1/", "http://127.0.0.1/"},
    {nullptr, "http://0177.0.0.1/", "http://127.0.0.1/"},
    {nullptr, "http://2130706433/", "http://127.0.0.1/"},
    {nullptr, "http://127.1/", "http://127.0.0.1/"},
    {nullptr, "http://127.0.1/", "http://127.0.0.1/"},
    {nullptr, "http://0x7F000001/", "http://127.0.0.1/"},
    {nullptr, "http://1.2.3.4./", "http://1.2.3.4/"},
    {nullptr, "http://0x/", "http://0.0.0.0/"},
    {nullptr, "http://4294967295/", "http://255.255.255.255/"},
    {nullptr, "http://%31%32%37.0.0.1/", "http://127.0.0.1/"},
    {nullptr, "http://1.2.3.4a/", "http://1.2.3.4a/"},
    {nullptr, "http://09.1/", "!invalid IPv4 address"},
    {nullptr, "http://1.2.3.256/", "!invalid IPv4 address"},
    {nullptr, "http://4294967296/", "!invalid IPv4 address"},
    {nullptr, "http://256.1.1.1/", "!invalid IPv4 address"},
    {nullptr, "http://1.2.3.4.5/", "!invalid IPv4 address"},
    {nullptr, "http://a.0x1g/", "http://a.0x1g/"},
    {nullptr, "http://a.1/", "!invalid IPv4 address"},
    // IPv6.
    {nullptr, "http://[::1]:8080/", "http://[::1]:8080/"},
    {nullptr, "http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
    {nullptr, "http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
    {nullptr, "http://[1:0:0:2:0:0:3:4]/", "http://[1::2:0:0:3:4]/"},
    {nullptr, "http://[1:0:2:3:4:5:6:7]/", "http://[1:0:2:3:4:5:6:7]/"},
    {nullptr, "http://[::]/", "http://[::]/"},
    {nullptr, "http://[ABCD::EF]/", "http://[abcd::ef]/"},
    {nullptr, "http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
    {nullptr, "http://[1::2::3]/", "!invalid IPv6 address"},
    {nullptr, "http://[::1/", "!invalid IPv6 address"},
    {nullptr, "http://[12345::]/", "!invalid IPv6 address"},
    {nullptr, "http://[::1.2.3]/", "!invalid IPv6 address"},
    {nullptr, "http://[1:2:3:4:5:6:7:8:9]/", "!invalid IPv6 address"},
    // Failures.
    {nullptr, "x.zip", "!relative URL without a base"},
    {nullptr, "", "!relative URL without a base"},
    {nullptr, "http://", "!empty host"},
    {nullptr, "http:///", "!empty host"},
    {nullptr, "http://u@/x", "!empty host"},
    {nullptr, "http://:80/", "!empty host"},
    {page, "//", "!empty host"},
    {page, "http://h.test:99999/", "!invalid port number"},
    {page, "http://h.test:65536/", "!invalid port number"},
    {page, "http://h.test:8a/", "!invalid port number"},
    {page, "http://h.test:1:2/", "!invalid port number"},
    {nullptr, "http://a b.test/", "!invalid domain character"},
    {nullptr, "http://a%20b.test/", "!invalid domain character"},
    {nullptr, "http://a<b/", "!invalid domain character"},
    {nullptr, "http://a%25b/", "!invalid domain character"},
    {nullptr, "http://xn--a.test/", "!invalid international domain name"},
    {nullptr, "http://%FF.test/", "!invalid international domain name"},
    {page, "ftp://f.test:21/x", "ftp://f.test/x"},
    {page, "mailto:x@y.test", "!unsupported scheme"},
    {page, "javascript:void(0)", "!unsupported scheme"},
    {page, "file:///etc/passwd", "!unsupported scheme"},
};

std::string outcome(const Case &c) {
  std::optional<WebUrl> base;
  if (c.base)
    base = parse_web_url(c.base).value();
  Result<WebUrl> url = parse_web_url(c.input, base ? &*base : nullptr);
  return url ? url->href() : "!" + url.error().message;
}

} // namespace

TEST(WebUrl, TableGivesTheWrittenTexts) {
  for (const Case &c : cases)
    EXPECT_EQ(outcome(c), c.want) << "base " << (c.base ? c.base : "(none)") << ", input " << c.input;
}

// Every case that succeeds gives the href that Node's URL gives; every failure fails there too.
TEST(WebUrl, TableAgreesWithNode) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const Case &c : cases)
    pairs.emplace_back(c.base ? c.base : "", c.input);
  const auto hrefs = yorv::test::node_hrefs(pairs);
  if (!hrefs)
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK("node is not installed");
  for (size_t i = 0; i < hrefs->size(); ++i) {
    const Case &c = cases[i];
    const std::string want = c.want;
    if (want == "!unsupported scheme")
      continue; // schemes this parser refuses on purpose
    EXPECT_EQ((*hrefs)[i], want.starts_with("!") ? "!" : want) << "input " << c.input;
  }
}

TEST(WebUrl, ResolvesAgainstATextBase) {
  EXPECT_EQ(resolve_web_url("http://h.test/a/b.m3u8", "c.ts").value(), "http://h.test/a/c.ts");
  EXPECT_EQ(resolve_web_url("not a url", "c.ts").error().message, "relative URL without a base");
  EXPECT_EQ(resolve_web_url("http://h.test:x/", "c.ts").error().message, "invalid port number");
}

TEST(WebUrl, GivesItsParts) {
  const WebUrl u = parse_web_url("HTTPS://User:Pw@Host.Test:8443/a/%2e%2E/b?q=1#f").value();
  EXPECT_EQ(u.scheme, "https");
  EXPECT_EQ(u.username, "User");
  EXPECT_EQ(u.password, "Pw");
  EXPECT_EQ(u.host, "host.test");
  EXPECT_EQ(u.port, 8443);
  EXPECT_EQ(u.path_text(), "/b");
  EXPECT_EQ(u.query, "q=1");
  EXPECT_EQ(u.fragment, "f");
}
