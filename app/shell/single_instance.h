#pragma once
// One copy per user: an exclusive lock decides which copy is first; a second copy hands its
// command-line item to the first through the local API.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace yorv::app {

inline constexpr std::string_view single_instance_lock_name = "YorvDownload.SingleInstance.lock";

// Holds the lock for the life of the process (the descriptor is never closed).
struct SingleInstance {
  bool first = true;
  int fd = -1;
};

// Locks the file in $XDG_RUNTIME_DIR, else in `fallback_dir`. A lock file that cannot be created
// counts as the first copy.
SingleInstance acquire_single_instance(const std::filesystem::path &fallback_dir);

struct ForwardOptions {
  std::chrono::milliseconds connect_timeout{800};
  std::chrono::milliseconds answer_timeout{2000};
};

// The command-line item as every copy reads it: an address ("http://", "https://" or "magnet:", in any
// letter case) with the blanks and double quotes around it removed, or else a file path made absolute and
// canonical (the cleaned text as it is when it cannot be resolved).
struct CommandLineItem {
  enum class Kind { Address, File };
  Kind kind = Kind::Address;
  std::string text;
  bool operator==(const CommandLineItem &) const = default;
};
// None when there is no item or it is blank.
std::optional<CommandLineItem> command_line_item(const std::optional<std::string> &argument);

// Whether the running copy takes the item into its list: the same tests whether it comes from this
// copy's own command line or is handed over by a second copy.
bool item_accepted(const CommandLineItem &item);
// What the running copy opens for an accepted item: an address read as the local API reads it (a raw space
// as %20), a path as it is.
std::string item_to_open(const CommandLineItem &item);

// The exact request bytes a second copy sends for `item` (none: "/show").
std::string build_forward_request(std::uint16_t port, const std::optional<std::string> &item);

// True when the first line of the answer is an HTTP/1.x 200 status line (and the answer is UTF-8).
bool forward_answer_accepted(std::string_view answer);

// The owners of every socket listening on the port for 127.0.0.1 (or any address), from the
// kernel's TCP tables; none when nothing listens there.
std::optional<uid_t> listener_uid(std::uint16_t port);

// What became of a hand-over.
enum class HandOver {
  Accepted,   // the running copy answered 200
  Unreached,  // nothing of this user's listens on the port, or the request could not be sent whole
  Refused,    // an answer other than 200, or the end of the connection without an answer
  Unanswered, // the request went out whole and no answer came in time: it may still be taken
};

// Hands the item to the copy on the port; accepted only when that copy belongs to this user and
// answered 200.
HandOver hand_over_to_running_copy(std::uint16_t port, const std::optional<std::string> &item,
                                   ForwardOptions options = {});
bool forward_to_running_copy(std::uint16_t port, const std::optional<std::string> &item,
                             ForwardOptions options = {});

// What a second copy tells the user after a hand-over that was not accepted ("" for an accepted one).
std::string hand_over_message(HandOver outcome, bool with_item);

} // namespace yorv::app
