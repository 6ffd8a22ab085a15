#pragma once
// Byte ranges of a segmented transfer: the initial split, the split of the largest range still being
// downloaded, and the check of a range response against what was asked.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download_record.h"
#include "error.h"
#include "http_client.h"
#include "http_probe.h"

namespace yorv::engine {

// Splits `total` bytes into at most `connections` ranges of at least `min_split` bytes (the last takes the
// rest).
std::vector<Segment> initial_segments(std::uint64_t total, std::uint32_t connections,
                                      std::uint64_t min_split);

struct SplitResult {
  bool split = false;
  std::size_t index = 0;  // the new, claimed segment at the end of the list
  std::size_t source = 0; // the segment whose bytes it took
};

// Halves the claimed, unfinished segment with the most bytes left (the later one on a tie) when at least
// 2 x max(threshold, 1) bytes remain; the owner keeps the lower half.
SplitResult split_largest_segment(std::vector<Segment> &segments, std::uint64_t threshold);

// The split threshold once nothing is left to claim: lowered when at most two claimed segments remain.
std::uint64_t split_threshold(const std::vector<Segment> &segments, std::uint64_t min_split);

// The lowered threshold: min(min_split, max(min_split / 4, 32 KiB)).
std::uint64_t lowered_split_threshold(std::uint64_t min_split);

// The split a worker makes when nothing is left to claim: at split_threshold, or, when no claimed segment is
// that large any more, at the lowered threshold, so that the last ranges of slow connections are shared too
// and every connection stays busy until the end.
SplitResult split_for_free_worker(std::vector<Segment> &segments, std::uint64_t min_split);

// Hands the whole rest of a claimed segment too small to split (below twice the lowered threshold) whose
// owner `quiet` says has gone quiet to a free worker: that segment ends at its pos, and a new claimed one
// with the rest is appended. The largest such rest is taken (the later one on a tie).
SplitResult take_over_segment(std::vector<Segment> &segments, std::uint64_t min_split,
                              const std::function<bool(std::size_t)> &quiet);

Status check_range_response(const HttpResponseHead &head, std::uint64_t first, std::uint64_t last,
                            std::optional<std::uint64_t> total);

// The response's Content-Range, parsed; nullopt when it is missing or not valid.
std::optional<ContentRange> response_content_range(const HttpResponseHead &head);

// Whether a response shows the copy that has these validators. The ETag decides when both sides have one;
// otherwise Last-Modified, when both have one; otherwise nothing can be told.
enum class ValidatorCheck { Same, Different, Unknown };
ValidatorCheck check_validators(const HttpResponseHead &head, const std::optional<std::string> &etag,
                                const std::optional<DateTime> &last_modified);

// The copy on the server is no longer the one the download started with.
inline constexpr std::string_view changed_on_server_message =
    "the file on the server changed after the download started (another version or size)";

// Seconds that a Retry-After value asks for (delta seconds or an HTTP date, counted from `now`).
std::optional<std::uint64_t> retry_after_seconds(std::string_view value, DateTime now);

} // namespace yorv::engine
