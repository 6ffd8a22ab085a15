/*
 * Checks how a download is divided into byte ranges, how a free worker gets a part of a range that
 * is already claimed, and how server answers are judged before their bytes are used. A segment
 * holds its start, the next position to write, its exclusive end and whether a worker has claimed
 * it. Splits and take-overs shorten one claimed segment and append the remainder as a new one, so
 * the live list drifts out of file order until it is saved. The later tests cover range headers,
 * validators and retry delays.
 */
#include "segments.h"

#include <algorithm>

#include "live_progress.h"

#include <gtest/gtest.h>

namespace yorv::engine {
namespace {

// The count is limited both by the connections and by how many minimum splits fit: 1,000,000 /
// 262,144 gives 3, although 8 connections are allowed. Each range gets 333,333 bytes and the last
// also takes the remainder. Zero connections or a zero minimum count as 1, and an empty file still
// yields one empty segment.
TEST(Segments, Initial) {
  struct C {
    uint64_t total;
    uint32_t connections;
    uint64_t min_split;
    std::vector<Segment> want;
  } cases[] = {
      {0, 8, 262144, {{0, 0, 0, false}}},
      {1000000,
       8,
       262144,
       {{0, 0, 333333, false}, {333333, 333333, 666666, false}, {666666, 666666, 1000000, false}}},
      {10, 0, 1, {{0, 0, 10, false}}},
      {10, 3, 0, {{0, 0, 3, false}, {3, 3, 6, false}, {6, 6, 10, false}}},
      {100, 4, 1000, {{0, 0, 100, false}}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(initial_segments(c.total, c.connections, c.min_split), c.want) << c.total;
}

// What counts is the unwritten rest, not the whole range. With position 10 and end 210 the rest is
// 200, exactly twice the threshold, so the cut falls at 10 + 100 = 110. A rest of 199 is refused,
// because one half would fall below 100.
TEST(Segments, SplitLargest) {
  struct C {
    const char *name;
    std::vector<Segment> list;
    uint64_t threshold;
    bool split;
    std::vector<Segment> after;
  } cases[] = {
      {"halves the only claimed one",
       {{0, 0, 1000, true}},
       100,
       true,
       {{0, 0, 500, true}, {500, 500, 1000, true}}},
      {"a tie goes to the later",
       {{0, 0, 400, true}, {400, 400, 800, true}},
       100,
       true,
       {{0, 0, 400, true}, {400, 400, 600, true}, {600, 600, 800, true}}},
      {"unclaimed ones are not split", {{0, 0, 1000, false}}, 100, false, {{0, 0, 1000, false}}},
      {"too small", {{0, 0, 199, true}}, 100, false, {{0, 0, 199, true}}},
      {"exactly twice the threshold",
       {{0, 10, 210, true}},
       100,
       true,
       {{0, 10, 110, true}, {110, 110, 210, true}}},
      {"threshold 0 counts as 1", {{0, 0, 1, true}}, 0, false, {{0, 0, 1, true}}},
  };
  // Taken by value, because the call changes the list in place.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = split_largest_segment(c.list, c.threshold);
    EXPECT_EQ(r.split, c.split);
    if (r.split) {
      EXPECT_EQ(r.index, c.list.size() - 1);
    }
    EXPECT_EQ(c.list, c.after);
  }
}

// With two small ranges left the threshold falls to a quarter, 262,144 to 65,536, but not below
// 32,768. That is why 131,072 still drops to 32,768 while 32,768 stays as it is. With three ranges
// the full minimum applies.
TEST(Segments, ThresholdDropsNearTheEnd) {
  const std::vector<Segment> two = {{0, 0, 10, true}, {10, 10, 20, true}};
  const std::vector<Segment> three = {{0, 0, 10, true}, {10, 10, 20, true}, {20, 20, 30, true}};
  EXPECT_EQ(split_threshold(two, 262144), 65536u);
  EXPECT_EQ(split_threshold(two, 131072), 32768u);
  EXPECT_EQ(split_threshold(two, 32768), 32768u);
  EXPECT_EQ(split_threshold(three, 262144), 262144u);
}

// The first row has a rest of 600,000, more than 2 * 262,144, and is halved at 300,000. In the
// second the largest rest, 400,000, is too small for that but enough for the lowered threshold. In
// the third each rest is 131,071, one byte short of 2 * 65,536, so the worker gets nothing.
TEST(Segments, FreeWorkerSplitsTheLastRangesFiner) {
  struct C {
    const char *name;
    std::vector<Segment> list;
    bool split;
    std::uint64_t cut; // the new segment's start
  } cases[] = {
      {"a large one: at the minimum split",
       {{0, 0, 600000, true}, {600000, 600000, 700000, true}, {700000, 700000, 800000, true}},
       true,
       300000},
      {"three small ones: at the lowered threshold",
       {{0, 0, 400000, true}, {400000, 400000, 500000, true}, {500000, 500000, 600000, true}},
       true,
       200000},
      {"below twice the lowered threshold",
       {{0, 0, 131071, true}, {131071, 131071, 262142, true}, {262142, 262142, 393213, true}},
       false,
       0},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = split_for_free_worker(c.list, 262144);
    ASSERT_EQ(r.split, c.split);
    if (r.split) {
      EXPECT_EQ(r.index, c.list.size() - 1);
      EXPECT_EQ(r.source, 0u);
      EXPECT_EQ(c.list.back().start, c.cut);
      // The old range must end exactly where the new one starts, or bytes would be skipped or
      // fetched twice.
      EXPECT_EQ(c.list[0].end, c.cut);
    }
  }
}

// Covers rests too small to split whose worker has gone quiet. The new segment gets the entire
// rest instead of half of it: a range at position 100 with end 50,000 is closed at 100, and 100 to
// 50,000 moves to the new one. A rest of 131,072 is refused here, since at that size it can still
// be split.
TEST(Segments, TakeOverTheRestOfAQuietOne) {
  struct C {
    const char *name;
    std::vector<Segment> list;
    std::vector<bool> quiet;
    bool taken;
    std::size_t source;
  } cases[] = {
      {"a quiet small rest", {{0, 100, 50000, true}, {50000, 50000, 90000, true}}, {true, false}, true, 0},
      {"not quiet", {{0, 100, 50000, true}}, {false}, false, 0},
      {"large enough to split instead", {{0, 0, 131072, true}}, {true}, false, 0},
      {"unclaimed ones are left", {{0, 0, 50000, false}}, {true}, false, 0},
      {"complete ones are left", {{0, 50000, 50000, true}}, {true}, false, 0},
      {"the largest quiet rest, the later on a tie",
       {{0, 0, 40000, true}, {40000, 40000, 80000, true}, {80000, 80000, 90000, true}},
       {true, true, true},
       true,
       1},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = c.list;
    // The callback gets an index into the list and is the only source of whether that range is
    // quiet.
    const auto r = take_over_segment(c.list, 262144, [&](std::size_t i) { return bool(c.quiet[i]); });
    ASSERT_EQ(r.split, c.taken);
    if (!r.split) {
      EXPECT_EQ(c.list, before);
      continue;
    }
    EXPECT_EQ(r.source, c.source);
    EXPECT_EQ(r.index, before.size());
    const Segment &old = c.list[c.source];
    EXPECT_EQ(old.end, old.pos); // complete: nothing is written twice
    EXPECT_EQ(c.list.back(),
              (Segment{before[c.source].pos, before[c.source].pos, before[c.source].end, true}));
  }
}

// Splits and take-overs append their new range at the end of the list; the saved list is in the file's order
// and passes the checks of a load with every position kept.
TEST(Segments, SavedListsAreInTheFilesOrder) {
  constexpr uint64_t total = 1 << 20;
  SegmentList segs;
  segs.replace(initial_segments(total, 2, 262144));
  for (auto &s : segs.segments)
    s.active = true;
  // The unwritten rests are now 424,288 and 324,288 bytes. The first split cuts the first range at
  // 312,144, the second cuts the other range at 886,432, and both new ranges land at the end of
  // the list.
  segs.segments[0].pos = 100000;
  segs.segments[1].pos = total / 2 + 200000;
  ASSERT_TRUE(split_for_free_worker(segs.segments, 262144).split);
  ASSERT_TRUE(split_for_free_worker(segs.segments, 262144).split);
  // Leaves 40,000 bytes in the last range, too few to split and so open to a take-over.
  segs.segments.back().pos = total - 40000;
  // The small rest of a quiet range, and that range's rest again before its new owner wrote a byte (an empty
  // range stays behind where the new one starts).
  for (int i = 0; i < 2; ++i) {
    const std::size_t last = segs.segments.size() - 1;
    ASSERT_TRUE(take_over_segment(segs.segments, 262144, [&](std::size_t j) { return j == last; }).split);
  }
  // The end breaks ties, so the empty range left by the second take-over sorts before the one that
  // starts at the same place.
  const auto file_order = [](const Segment &a, const Segment &b) {
    return a.start < b.start || (a.start == b.start && a.end < b.end);
  };
  // Makes sure the live list really is out of order; otherwise the checks on the saved one would
  // prove nothing.
  ASSERT_FALSE(std::is_sorted(segs.segments.begin(), segs.segments.end(), file_order));
  const std::vector<Segment> saved = segs.saved();
  EXPECT_TRUE(std::is_sorted(saved.begin(), saved.end(), file_order));
  EXPECT_TRUE(segments_consistent(saved, total));
  EXPECT_EQ(saved.size(), segs.segments.size());
  // Sorting must not lose or invent progress, so the finished bytes are added up on both sides.
  uint64_t live = 0, kept = 0;
  for (const auto &s : segs.segments)
    live += s.done_bytes();
  for (const auto &s : saved)
    kept += s.done_bytes();
  EXPECT_EQ(kept, live);
}

// Builds a partial-content answer, status 206, that holds just the given headers.
HttpResponseHead head(std::vector<HeaderPair> h) {
  HttpResponseHead r;
  r.status = 206;
  r.headers = std::move(h);
  return r;
}

// Each row asks for bytes 10 to 19 of 100, both ends included, so a Content-Length must be 10.
// That header may be absent, but Content-Range may not, and it has to name the same start, end and
// total. An unknown total, written as *, is refused.
TEST(Segments, RangeResponseCheck) {
  struct C {
    std::vector<HeaderPair> headers;
    const char *error;
  } cases[] = {
      {{{"Content-Range", "bytes 10-19/100"}, {"Content-Length", "10"}}, nullptr},
      {{{"Content-Range", "bytes 10-19/100"}}, nullptr},
      {{}, "range response is missing Content-Range"},
      {{{"Content-Range", "bytes 10-19/*"}}, "server returned an invalid Content-Range"},
      {{{"Content-Range", "bytes 11-19/100"}},
       "server returned Content-Range bytes 11-19/100, expected bytes 10-19/100"},
      {{{"Content-Range", "bytes 10-19/101"}},
       "server returned Content-Range bytes 10-19/101, expected bytes 10-19/100"},
      {{{"Content-Range", "bytes 10-19/100"}, {"Content-Length", "11"}},
       "server returned Content-Length 11, expected 10"},
  };
  for (const auto &c : cases) {
    const auto r = check_range_response(head(c.headers), 10, 19, 100);
    if (!c.error) {
      EXPECT_TRUE(r) << r.error().message;
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.error);
    }
  }
}

} // namespace
} // namespace yorv::engine

namespace yorv::engine {
namespace {

// Tells whether an answer still belongs to the same file. A usable pair of ETags decides alone;
// the date counts only when the answer has no ETag. Unknown means that there was nothing to
// compare, which is kept apart from Different. A weak ETag doesn't match the strong one with the
// same text.
TEST(Segments, ValidatorsOfAnAnswer) {
  const DateTime t1 = *parse_http_date("Tue, 14 Nov 2023 22:13:21 GMT");
  struct C {
    const char *name;
    std::vector<HeaderPair> headers;
    std::optional<std::string> etag;
    std::optional<DateTime> last_modified;
    ValidatorCheck want;
  } cases[] = {
      {"same ETag", {{"ETag", "\"a\""}}, "\"a\"", std::nullopt, ValidatorCheck::Same},
      {"another ETag", {{"ETag", "\"b\""}}, "\"a\"", std::nullopt, ValidatorCheck::Different},
      {"a weak form of the ETag", {{"ETag", "W/\"a\""}}, "\"a\"", std::nullopt, ValidatorCheck::Different},
      {"the ETag decides over the date",
       {{"ETag", "\"a\""}, {"Last-Modified", "Wed, 15 Nov 2023 00:00:00 GMT"}},
       "\"a\"",
       t1,
       ValidatorCheck::Same},
      {"no ETag sent: the date decides",
       {{"Last-Modified", "Tue, 14 Nov 2023 22:13:22 GMT"}},
       "\"a\"",
       t1,
       ValidatorCheck::Different},
      {"same date",
       {{"Last-Modified", "Tue, 14 Nov 2023 22:13:21 GMT"}},
       std::nullopt,
       t1,
       ValidatorCheck::Same},
      {"an ETag where none was known",
       {{"ETag", "\"a\""}},
       std::nullopt,
       std::nullopt,
       ValidatorCheck::Unknown},
      {"a date that does not parse",
       {{"Last-Modified", "yesterday"}},
       std::nullopt,
       t1,
       ValidatorCheck::Unknown},
      {"nothing sent", {}, "\"a\"", t1, ValidatorCheck::Unknown},
  };
  for (const auto &c : cases) {
    HttpResponseHead head;
    head.headers = c.headers;
    EXPECT_EQ(check_validators(head, c.etag, c.last_modified), c.want) << c.name;
  }
}

// A fixed current time makes the date rows exact: 22:14:21 is 60 seconds after 22:13:21, and a
// date in the past gives 0. A number too large for 64 bits is capped at the maximum rather than
// wrapped, while negative numbers and other text give no value.
TEST(Segments, RetryAfterValues) {
  const DateTime now = *parse_http_date("Tue, 14 Nov 2023 22:13:21 GMT");
  struct C {
    const char *value;
    std::optional<std::uint64_t> want;
  } cases[] = {
      {"120", 120},
      {" 0 ", 0},
      {"99999999999999999999999", UINT64_MAX},
      {"Tue, 14 Nov 2023 22:14:21 GMT", 60},
      {"Tue, 14 Nov 2023 22:00:00 GMT", 0},
      {"-5", std::nullopt},
      {"soon", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(retry_after_seconds(c.value, now), c.want) << c.value;
}

} // namespace
} // namespace yorv::engine
