#pragma once
// Records read from the local API's request bodies, the item tests, the hand-back list and the
// fixed texts of the API's replies. Pure code: no server types appear here.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.h"

namespace yorv::app {

using engine::Result;

// What an add came to, as its answer says.
enum class AddOutcome {
  Taken,     // on the list on disk, or waiting in a dialog
  NotSaved,  // the list on disk could not hold it: nothing of it stays
  JustAdded, // the same address was handed over a moment ago: not added again
};

// The API's answer to an add, given once the add has done what the answer says (the link is on the list
// on disk, or waits in a dialog); given at its holders' end at the latest, so that an add dropped on its way
// is still answered.
class AddAnswer {
public:
  explicit AddAnswer(std::function<void(AddOutcome)> send) : send_(std::move(send)) {}
  AddAnswer(const AddAnswer &) = delete;
  AddAnswer &operator=(const AddAnswer &) = delete;
  ~AddAnswer() { give(); }
  void give(AddOutcome outcome = AddOutcome::Taken) {
    if (auto s = std::exchange(send_, nullptr))
      s(outcome);
  }

private:
  std::function<void(AddOutcome)> send_;
};

struct AddRequest {
  std::string url;
  std::optional<std::string> referrer;
  std::optional<std::string> cookies;
  std::optional<std::string> user_agent;
  std::optional<std::string> file_name;
  std::optional<std::string> audio_url;
  std::optional<std::vector<std::pair<std::string, std::string>>> headers;
  std::optional<std::string> source_page;
  std::optional<std::string> source_key;
  std::shared_ptr<AddAnswer> answer; // none for an add that is answered at once
  bool operator==(const AddRequest &) const = default;
};

struct PageLink {
  std::string url;
  std::string text;
  bool operator==(const PageLink &) const = default;
};

struct LinksRequest {
  std::string page;
  std::vector<PageLink> links;
  std::optional<std::string> cookies;
  std::optional<std::string> user_agent;
  bool operator==(const LinksRequest &) const = default;
};

struct BrowserCookie {
  std::string domain;
  std::string name;
  std::string value;
  std::string path = "/";
  bool secure = false;
  std::optional<double> expiration_date;
  bool operator==(const BrowserCookie &) const = default;
};

struct ResolveRequest {
  std::string url;
  std::vector<BrowserCookie> cookie_list;
  bool operator==(const ResolveRequest &) const = default;
};

struct BrowserQuery {
  std::vector<std::string> urls;
  bool operator==(const BrowserQuery &) const = default;
};

// A request handed from the API thread to the UI thread.
struct ApiShow {
  bool operator==(const ApiShow &) const = default;
};
struct ApiOpen {
  std::string path;
  bool operator==(const ApiOpen &) const = default;
};
using ApiUiRequest = std::variant<AddRequest, LinksRequest, ApiShow, ApiOpen>;

// Strict body readers: object or positional array form, repeated record keys refused, unknown keys
// skipped, only space, tab, LF and CR as white space.
Result<AddRequest> parse_add_body(std::string_view body);
Result<LinksRequest> parse_links_body(std::string_view body);
Result<ResolveRequest> parse_resolve_body(std::string_view body);
Result<BrowserQuery> parse_browser_body(std::string_view body);
// The "path" string of a top-level object (the last one when repeated); none for anything else.
std::optional<std::string> parse_open_torrent_body(std::string_view body);

// Item tests.
bool is_download_link(std::string_view text);
// A download link as the program takes it: an http(s) address read as a browser reads it (a raw space
// becomes %20), a magnet link as given; none when the text is neither or the address does not parse.
std::optional<std::string> read_download_link(std::string_view text);
bool is_torrent_path(const std::string &path);
std::optional<std::string> first_item_argument(std::span<const std::string> args);
bool has_background_flag(std::span<const std::string> args);
std::string truncate_text(std::string_view text, std::size_t n);

// Fixed replies.
namespace reply {
inline constexpr std::string_view forbidden = R"({"error":"forbidden"})";
inline constexpr std::string_view bad_host = R"({"error":"bad host"})";
inline constexpr std::string_view missing_header = R"({"error":"missing header"})";
inline constexpr std::string_view not_found = R"({"error":"not found"})";
inline constexpr std::string_view bad_body = R"({"error":"bad body"})";
inline constexpr std::string_view invalid_request = R"({"error":"invalid request"})";
inline constexpr std::string_view not_a_web_address = R"({"error":"not a web address"})";
inline constexpr std::string_view not_a_torrent_file = R"({"error":"not a torrent file"})";
inline constexpr std::string_view not_saved = R"({"error":"the download list could not be saved"})";
inline constexpr std::string_view just_added = R"({"error":"this address was just added"})";
inline constexpr std::string_view ok = R"({"ok":true})";
inline constexpr std::string_view show_ok = R"({"ok":true,"app":"Oxel"})";
inline constexpr std::string_view browser_true = R"({"browser":true})";
inline constexpr std::string_view browser_false = R"({"browser":false})";
} // namespace reply

// The version member of the built-in copy of the extension manifest ("" when unreadable).
std::string read_extension_manifest();
std::string ping_reply();

// Hand-back list of addresses given back to the browser; entries live just under 300 s.
using HandbackClock = std::chrono::steady_clock;
void remember_browser_handback(const std::string &url, HandbackClock::time_point now = HandbackClock::now());
bool browser_handback_check(const BrowserQuery &query, HandbackClock::time_point now = HandbackClock::now());
void clear_browser_handbacks();

// Splits at Unicode white space, dropping empty pieces.
std::vector<std::string> split_white_space(std::string_view text);

// The "/config" reply from the capture settings (any record with the settings' field names).
template <class S> std::string api_config_json(const S &s) {
  std::string exts = s.capture_exts;
  for (auto &c : exts) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  nlohmann::json panel = {{"enabled", static_cast<bool>(s.panel_enabled)},
                          {"minAudioKb", static_cast<std::uint64_t>(s.panel_min_audio_kb)},
                          {"minVideoKb", static_cast<std::uint64_t>(s.panel_min_video_kb)},
                          {"skipSites", split_white_space(s.panel_skip_sites)}};
  nlohmann::json j = {{"captureExts", split_white_space(exts)},
                      {"forceKey", s.force_key},
                      {"ok", true},
                      {"panel", std::move(panel)},
                      {"skipAddresses", s.skip_addresses},
                      {"skipKey", s.skip_key},
                      {"skipSites", split_white_space(s.skip_sites)}};
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace yorv::app
