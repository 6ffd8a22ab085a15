#pragma once
// Node's URL class as the oracle of address tests: it reads addresses as browsers do.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

namespace yorv::test {

inline bool node_present() {
  return std::system("command -v node >/dev/null 2>&1") == 0;
}

// JSON text of `s`, its bytes taken as UTF-8.
inline std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.push_back(ch);
    }
  }
  return out + "\"";
}

// For each (base, input) pair, the href of `new URL(input, base)` (no base when `base` is empty), or "!"
// when it throws. With `links`, as a page's links are kept: the fragment removed, and "!" for a scheme
// other than http and https. None when node is not installed or did not answer for every pair.
inline std::optional<std::vector<std::string>>
node_hrefs(const std::vector<std::pair<std::string, std::string>> &cases, bool links = false) {
  if (!node_present())
    return std::nullopt;
  char dir[] = "/tmp/node_url_XXXXXX";
  if (!mkdtemp(dir))
    return std::nullopt;
  const std::string in = std::string(dir) + "/cases.json", script = std::string(dir) + "/check.js";
  {
    std::ofstream f(in);
    f << "[";
    for (size_t i = 0; i < cases.size(); ++i)
      f << (i ? "," : "") << "[" << json_string(cases[i].first) << "," << json_string(cases[i].second) << "]";
    f << "]";
    std::ofstream js(script);
    js << "const links = " << (links ? "true" : "false") << ";\n"
       << "const cases = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));\n"
          "const out = [];\n"
          "for (const [base, input] of cases) {\n"
          "  try {\n"
          "    const u = base === '' ? new URL(input) : new URL(input, base);\n"
          "    if (links && u.protocol !== 'http:' && u.protocol !== 'https:') { out.push('!'); continue; }\n"
          "    if (links) u.hash = '';\n"
          "    out.push(u.href);\n"
          "  } catch (e) { out.push('!'); }\n"
          "}\n"
          "process.stdout.write(out.join('\\n') + '\\n');\n";
  }
  std::vector<std::string> lines;
  if (FILE *out = popen(("node " + script + " " + in).c_str(), "r")) {
    std::string line;
    for (int ch; (ch = std::fgetc(out)) != EOF;) {
      if (ch == '\n') {
        lines.push_back(std::move(line));
        line.clear();
      } else {
        line.push_back(static_cast<char>(ch));
      }
    }
    if (pclose(out) != 0)
      lines.clear();
  }
  std::filesystem::remove_all(dir);
  if (lines.size() != cases.size())
    return std::nullopt;
  return lines;
}

} // namespace yorv::test
