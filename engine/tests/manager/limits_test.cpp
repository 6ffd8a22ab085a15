// Limits given in KB and MB (speed limits, the download quota) turned into bytes: a value too large to count
// is no limit, never a wrapped small one; and what settings.json brings in is held inside what the engine
// can count.

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "atomic_file.h"
#include "engine_fixture.h"

namespace yorv::engine::testing {
namespace {

constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

class Limits : public EngineFixture {};

DownloadRecord queued(uint64_t id) {
  DownloadRecord r;
  r.id = id;
  r.status = DownloadStatus::Queued;
  r.queue_pos = id;
  r.url = "http://127.0.0.1/f" + std::to_string(id);
  return r;
}

TEST_F(Limits, HugeQuotaNeverPausesAfterTheFirstBytes) {
  const struct {
    std::uint64_t mb;
    std::uint32_t hours;
  } cases[] = {
      {std::uint64_t(1) << 44, 24}, // 2^44 MB is 2^64 bytes: wrapped it was a quota of 0
      {most, 24},
      {(std::uint64_t(1) << 44) + 1, std::numeric_limits<std::uint32_t>::max()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mb);
    TearDown();
    runs = std::make_shared<FakeRuns>();
    start();
    set_settings([&](Settings &s) {
      s.quota_on = true;
      s.quota_mb = c.mb;
      s.quota_hours = c.hours;
    });
    insert(queued(1));
    dispatch_queued(engine);
    ASSERT_TRUE(running(1));
    engine_tick(engine);
    {
      StateLock lock(engine->state_mutex);
      engine->state.table.at(1).progress->downloaded += 1;
    }
    clock->advance(200ms);
    engine_tick(engine);
    EXPECT_EQ(quota_bytes_used(*engine), 1u);
    EXPECT_TRUE(running(1));
    EXPECT_FALSE(record(1).error.has_value());
    EXPECT_TRUE(take_engine_events(*engine).empty());
  }
}

TEST_F(Limits, HugeSpeedLimitsAreNoLimit) {
  // The settings hold the largest KB value whose bytes fit; a download's own limit saturates.
  const std::uint64_t fits = most / 1024 * 1024;
  const struct {
    std::uint64_t kb, global_rate, own_rate;
  } cases[] = {
      {500, 512000, 512000},
      {most / 1024, fits, fits},
      {(std::uint64_t(1) << 54) + 1, fits, most}, // wrapped: 1024 bytes a second
      {most, fits, most},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kb);
    Settings s = engine_settings(*engine);
    s.speed_limit_on = true;
    s.speed_limit_kb = c.kb;
    ASSERT_TRUE(engine_set_settings(engine, s));
    EXPECT_EQ(engine->network->global_limiter->rate(), c.global_rate);
    EXPECT_EQ(engine_settings(*engine).speed_limit_kb, std::min(c.kb, most / 1024)); // as saved
    const uint64_t id = insert(queued(engine->state.next_id));
    set_download_speed_limit(*engine, id, true, c.kb);
    StateLock lock(engine->state_mutex);
    EXPECT_EQ(engine->state.table.at(id).limiter->rate(), c.own_rate);
  }
}

// A settings.json with every number at its type's largest value: the engine starts with limits it can count.
TEST_F(Limits, SettingsFileValuesAreBounded) {
  TearDown();
  dir = make_temp_dir("limits");
  Settings s = engine_settings_default();
  s.download_dir = dir / "downloads";
  s.category_folders = false;
  s.proxy_mode = 0;
  s.speed_limit_on = true;
  s.speed_limit_kb = most;
  s.quota_mb = most;
  s.quota_hours = std::numeric_limits<std::uint32_t>::max();
  s.min_split_kb = most;
  s.panel_min_video_kb = most;
  s.panel_min_audio_kb = most;
  s.connections = std::numeric_limits<std::uint32_t>::max();
  s.tips_last_shown = most;
  // Written as the file would hold it, past the engine's own bounds.
  auto text = serialize_settings(s);
  ASSERT_TRUE(text);
  yorv::test::write_file(dir / "settings.json", json_pretty_text(*text));
  runs = std::make_shared<FakeRuns>();
  start(false);
  const Settings got = engine_settings(*engine);
  EXPECT_EQ(got.speed_limit_kb, most / 1024);
  EXPECT_EQ(got.min_split_kb, most / 1024);
  EXPECT_EQ(got.panel_min_video_kb, most / 1024);
  EXPECT_EQ(got.panel_min_audio_kb, most / 1024);
  EXPECT_EQ(got.quota_mb, most / 1048576);
  EXPECT_EQ(got.quota_hours, max_quota_hours);
  EXPECT_EQ(got.connections, 32u);
  EXPECT_EQ(got.tips_last_shown, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(engine->network->global_limiter->rate(), most / 1024 * 1024);
}

} // namespace
} // namespace yorv::engine::testing
