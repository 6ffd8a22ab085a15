/*
 * Divides a download into byte ranges, re-divides them while workers run, and checks that a
 * server's answers fit the range and the file asked for. Ranges are half-open, from `pos` up to
 * but not including `end`, while the first and last bytes of HTTP ranges are both inclusive.
 * Splits and take-overs shorten a claimed segment and append a new one that is already claimed, so
 * the caller must hold the lock that guards the list. Appending leaves existing indices valid but
 * puts the list out of file order.
 */
#include "segments.h"

#include <algorithm>

#include "http_probe.h"
#include "text_util.h"

namespace yorv::engine {
namespace {

// Claimed by a worker and with bytes still to fetch; only such segments are split or taken over.
bool open_segment(const Segment &s) {
  return s.active && s.pos < s.end;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

} // namespace

// The count is limited by both the connections and the size: 100 bytes with 8 connections and a
// `min_split` of 30 give 3 segments, 0-33, 33-66 and 66-100. The last one takes the remainder of
// the division. A total of 0 gives a single empty segment.
std::vector<Segment> initial_segments(std::uint64_t total, std::uint32_t connections,
                                      std::uint64_t min_split) {
  if (total == 0)
    return {Segment{0, 0, 0, false}};
  const std::uint64_t by_size = std::max<std::uint64_t>(total / std::max<std::uint64_t>(min_split, 1), 1);
  const std::uint64_t n = std::min<std::uint64_t>(by_size, std::max<std::uint32_t>(connections, 1));
  const std::uint64_t size = total / n;
  std::vector<Segment> out;
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i)
    out.push_back(Segment{i * size, i * size, i + 1 == n ? total : (i + 1) * size, false});
  return out;
}

// A quarter of `min_split`, but not under 32768 unless `min_split` itself is smaller: 1048576
// gives 262144, 65536 gives 32768, and 20000 stays 20000.
std::uint64_t lowered_split_threshold(std::uint64_t min_split) {
  return std::min(min_split, std::max<std::uint64_t>(min_split / 4, 32768));
}

// With two or fewer open segments the lowered threshold applies at once, so smaller remainders may
// be split.
std::uint64_t split_threshold(const std::vector<Segment> &segments, std::uint64_t min_split) {
  const auto k = std::count_if(segments.begin(), segments.end(), open_segment);
  if (k <= 2)
    return lowered_split_threshold(min_split);
  return min_split;
}

SplitResult split_largest_segment(std::vector<Segment> &segments, std::uint64_t threshold) {
  std::optional<std::size_t> best;
  std::uint64_t best_left = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment &s = segments[i];
    if (!open_segment(s))
      continue;
    const std::uint64_t left = s.end - s.pos;
    // On a tie the later segment wins.
    if (!best || left >= best_left) {
      best = i;
      best_left = left;
    }
  }
  // At least 1, so a segment needs two bytes left to be split and neither half can be empty.
  const std::uint64_t t = std::max<std::uint64_t>(threshold, 1);
  if (!best || best_left / 2 < t) // remaining < 2 x threshold, without overflow
    return {};
  Segment &s = segments[*best];
  // The old worker keeps the front half: with `pos` 100 and `end` 301 the cut is at 200, leaving
  // 100-200 there and 200-301 for the new segment.
  const std::uint64_t cut = s.pos + best_left / 2;
  const std::uint64_t old_end = s.end;
  s.end = cut;
  // push_back may move the vector's storage, so `s` must not be used after it.
  segments.push_back(Segment{cut, cut, old_end, true});
  // The new segment's index comes first, then that of the one it was cut from.
  return {true, segments.size() - 1, *best};
}

SplitResult split_for_free_worker(std::vector<Segment> &segments, std::uint64_t min_split) {
  const std::uint64_t threshold = split_threshold(segments, min_split);
  if (const auto r = split_largest_segment(segments, threshold); r.split)
    return r;
  // Second try with the smaller threshold. Three open segments with 1 MiB left each and a
  // `min_split` of 1 MiB fail the first try, as half is only 512 KiB, but pass the lowered 256
  // KiB. If the first try already used the lowered value, repeating it could not succeed.
  const std::uint64_t lowered = lowered_split_threshold(min_split);
  if (lowered >= threshold)
    return {};
  return split_largest_segment(segments, lowered);
}

// For remainders too small to split: the largest one whose worker `quiet` reports as idle is
// handed over whole.
SplitResult take_over_segment(std::vector<Segment> &segments, std::uint64_t min_split,
                              const std::function<bool(std::size_t)> &quiet) {
  const std::uint64_t t = std::max<std::uint64_t>(lowered_split_threshold(min_split), 1);
  std::optional<std::size_t> best;
  std::uint64_t best_left = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment &s = segments[i];
    if (!open_segment(s))
      continue;
    const std::uint64_t left = s.end - s.pos;
    // `quiet` is asked last, so it runs only for segments that would become the best so far.
    if (left / 2 >= t || (best && left < best_left) || !quiet(i))
      continue;
    best = i;
    best_left = left;
  }
  if (!best)
    return {};
  Segment &s = segments[*best];
  const std::uint64_t from = s.pos, to = s.end;
  // With `end` at `pos` the old segment has nothing left and no longer counts as open, so the same
  // bytes are not handed out twice from it.
  s.end = from;
  segments.push_back(Segment{from, from, to, true});
  return {true, segments.size() - 1, *best};
}

Status check_range_response(const HttpResponseHead &head, std::uint64_t first, std::uint64_t last,
                            std::optional<std::uint64_t> total) {
  const auto cr = head.header("Content-Range");
  if (!cr)
    return fail("range response is missing Content-Range", ErrorKind::Network);
  if (!visible_text(*cr))
    return fail("invalid HTTP header value for Content-Range", ErrorKind::Network);
  const auto parsed = parse_content_range(trim(*cr));
  if (!parsed)
    return fail("server returned an invalid Content-Range", ErrorKind::Network);
  // Without a known total the response's own is compared with itself, so only the first and last
  // bytes are checked.
  const std::uint64_t want_total = total.value_or(parsed->total);
  if (parsed->first != first || parsed->last != last || parsed->total != want_total)
    return fail("server returned Content-Range bytes " + std::to_string(parsed->first) + "-" +
                    std::to_string(parsed->last) + "/" + std::to_string(parsed->total) + ", expected bytes " +
                    std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(want_total),
                ErrorKind::Network);
  const auto cl = head.header("Content-Length");
  // Content-Length is optional here; it is checked only when the server sends it.
  if (!cl)
    return {};
  if (!visible_text(*cl))
    return fail("invalid HTTP header value for Content-Length", ErrorKind::Network);
  const auto n = parse_u64(trim(*cl));
  if (!n)
    return fail("invalid digit found in string", ErrorKind::Network);
  // Keeps the + 1 below from overflowing; both ends are inclusive, so bytes 0-99 make 100.
  if (last < first || last - first == UINT64_MAX)
    return fail("invalid expected range length", ErrorKind::Network);
  const std::uint64_t expected = last - first + 1;
  if (*n != expected)
    return fail("server returned Content-Length " + std::to_string(*n) + ", expected " +
                    std::to_string(expected),
                ErrorKind::Network);
  return {};
}

// Unlike check_range_response, a missing, unreadable or malformed header all give nullopt, with no
// error to tell them apart.
std::optional<ContentRange> response_content_range(const HttpResponseHead &head) {
  const auto cr = head.header("Content-Range");
  if (!cr || !visible_text(*cr))
    return std::nullopt;
  return parse_content_range(trim(*cr));
}

ValidatorCheck check_validators(const HttpResponseHead &head, const std::optional<std::string> &etag,
                                const std::optional<DateTime> &last_modified) {
  auto text = [&](std::string_view name) -> std::optional<std::string> {
    auto value = head.header(name);
    if (!value || !visible_text(*value))
      return std::nullopt;
    return std::string(trim(*value));
  };
  // The ETag decides alone when both sides have one, compared as exact text with quotes and any W/
  // prefix. If the response has none, the date is tried instead.
  if (etag)
    if (const auto tag = text("ETag"))
      return *tag == *etag ? ValidatorCheck::Same : ValidatorCheck::Different;
  if (last_modified)
    if (const auto lm = text("Last-Modified"))
      if (const auto t = parse_http_date(*lm))
        return *t == *last_modified ? ValidatorCheck::Same : ValidatorCheck::Different;
  // Nothing could be compared, which is neither a match nor a change; a Last-Modified that does
  // not parse ends here too.
  return ValidatorCheck::Unknown;
}

std::optional<std::uint64_t> retry_after_seconds(std::string_view value, DateTime now) {
  value = trim(value);
  if (value.empty())
    return std::nullopt;
  // Only digits remain, so a failed parse means a number too large for 64 bits, which becomes the
  // longest wait. Callers must allow for UINT64_MAX before adding it to a time.
  if (value.find_first_not_of("0123456789") == std::string_view::npos)
    return parse_u64(value).value_or(UINT64_MAX);
  const auto at = parse_http_date(value);
  if (!at)
    return std::nullopt;
  if (*at <= now)
    return 0;
  // Rounded up so that the wait does not end before the given date: 1.2 seconds ahead gives 2.
  return static_cast<std::uint64_t>(std::chrono::ceil<std::chrono::seconds>(*at - now).count());
}

} // namespace yorv::engine
