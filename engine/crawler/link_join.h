#pragma once
// A page's links made absolute against the page's address. The URL library does the work; the common
// relative forms ("name", "/path", "?query", "./", "../", with or without a fragment) are joined here
// without it, to the same text it gives, since a big listing page holds tens of thousands of them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace yorv::engine {

class LinkBase {
public:
  // Parses the page's address; `parsed()` tells whether it did.
  explicit LinkBase(std::string_view page);
  ~LinkBase();
  LinkBase(const LinkBase &) = delete;
  LinkBase &operator=(const LinkBase &) = delete;

  bool parsed() const;
  // The absolute address of `link` (without tabs, line breaks or spaces at its ends) against the page:
  // without its fragment, its host in lower case; none when it does not parse or is not http or https.
  // An empty link is the page itself. Safe to call from several threads at once.
  std::optional<std::string> join(std::string_view link) const;
  // The same, always through the URL library.
  std::optional<std::string> join_by_library(std::string_view link) const;
  // Whether `join` hands `link` to the URL library.
  bool needs_library(std::string_view link) const;

private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

} // namespace yorv::engine
