// Build step: checks the owner's public keys and the update site's host name given to the build, and
// writes them into a header for the self-update. A key file that fails the key rules stops the build.
//
//   check_update_keys KEY_FILE HOST PLATFORM OUTPUT_HEADER   (KEY_FILE and HOST may be empty)

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "key_rules.h"

namespace {

// Returns 1 so that main can end with "return refuse(...)": the reason goes to standard error and
// the non-zero exit code stops the build.
int refuse(const std::string &why) {
  std::fprintf(stderr, "update keys: %s\n", why.c_str());
  return 1;
}

// Plain ranges are compared instead of isalnum, so the result doesn't depend on the locale.
// Upper-case letters, ports and slashes are turned down.
bool valid_host(const std::string &host) {
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.back() == '.')
    return false;
  for (char c : host)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
      return false;
  return host.find("..") == std::string::npos;
}

// Unlike the host, the platform may not be empty and may hold an underscore but no dot.
bool valid_platform(const std::string &platform) {
  if (platform.empty())
    return false;
  for (char c : platform)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

// A C++ string literal of the text, every byte escaped.
std::string literal(const std::string &text) {
  // Each byte becomes one escape followed by a closing and a reopening quote, and the compiler
  // joins the pieces again. The text "a" gives "\x61""", and an empty text gives "". The loop
  // variable is unsigned so that a byte such as 0xff prints as two digits and is not
  // sign-extended.
  std::string out = "\"";
  char buf[8];
  for (unsigned char c : text) {
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    out += buf;
    out += "\"\"";
  }
  return out + "\"";
}

} // namespace

int main(int argc, char **argv) {
  // The program name plus four arguments; an empty KEY_FILE or HOST must still be passed as an
  // empty argument.
  if (argc != 5)
    return refuse("usage: check_update_keys KEY_FILE HOST PLATFORM OUTPUT_HEADER");
  const std::string key_file = argv[1], host = argv[2], platform = argv[3], output = argv[4];
  std::string key_text;
  if (!key_file.empty()) {
    std::ifstream in(key_file, std::ios::binary);
    if (!in)
      return refuse("cannot read " + key_file);
    key_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    nlohmann::json doc;
    try {
      doc = nlohmann::json::parse(key_text);
    } catch (const std::exception &) {
      return refuse(key_file + " is not JSON");
    }
    if (!doc.is_object())
      return refuse(key_file + " is not a JSON object");
    // Holds the decoded key bytes, so the comparison below is between the keys themselves and not
    // their base64 texts.
    std::string found[2];
    const char *names[2] = {"main", "backup"};
    for (int i = 0; i < 2; ++i) {
      auto it = doc.find(names[i]);
      if (it == doc.end() || !it->is_string())
        return refuse(std::string("the key \"") + names[i] + "\" is missing");
      if (!yorv::engine::decode_public_key(it->get<std::string>()))
        return refuse(std::string("the key \"") + names[i] +
                      "\" is not base64 of 32 bytes of a usable Ed25519 public key");
      // The dereference relies on decode_public_key having accepted the same text just above.
      found[i] = *yorv::engine::base64_decode_strict(it->get<std::string>());
    }
    if (found[0] == found[1])
      return refuse("the main and the backup key are the same");
  }
  if (!host.empty() && !valid_host(host))
    return refuse("the update site's host name is not a lower-case DNS name: " + host);
  if (!valid_platform(platform))
    return refuse("the platform name is not valid: " + platform);
  // The reverse is allowed: keys without a host pass and leave site_host empty.
  if (!host.empty() && key_text.empty())
    return refuse("an update site needs the owner's keys");

  std::ostringstream header;
  header << "#pragma once\n// Written by the build from its update settings.\n#include <string_view>\n"
         << "namespace yorv::engine::update_build {\n"
         << "inline constexpr std::string_view owner_keys_text = " << literal(key_text) << ";\n"
         << "inline constexpr std::string_view site_host = " << literal(host) << ";\n"
         << "inline constexpr std::string_view platform = " << literal(platform) << ";\n"
         << "} // namespace yorv::engine::update_build\n";
  // An unchanged header is not rewritten, so its timestamp stays and the sources including it are
  // not rebuilt. A missing output reads as empty, which always differs from the header text.
  std::string old;
  if (std::ifstream in(output, std::ios::binary); in)
    old.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (old != header.str()) {
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << header.str();
    if (!out)
      return refuse("cannot write " + output);
  }
  return 0;
}
