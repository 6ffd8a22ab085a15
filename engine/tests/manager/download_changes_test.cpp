// The changed views of the list: after each operation, exactly the downloads it changed, added or
// removed are reported, and nothing on the next read.

#include <algorithm>

#include "engine_fixture.h"

namespace yorv::engine::testing {
namespace {

// Checks the incremental reads of the download list that a caller makes by passing back the
// revision of its last read. A table of operations runs against one engine. Before each one,
// transfers are stopped, the list is emptied and three fresh downloads are inserted. A read from
// revision 0 then gives the baseline, the operation runs and returns the ids it should have
// touched, and a read from the baseline's revision must report just those. A second test covers
// the full read by itself.
class DownloadChanges : public EngineFixture {
protected:
  struct Ids {
    uint64_t a = 0, b = 0, c = 0;
  };

  // Three downloads: a and b paused in the main queue, c finished.
  Ids three() {
    DownloadRecord a, b, c;
    a.status = DownloadStatus::Paused;
    a.queue = 1;
    b.status = DownloadStatus::Paused;
    b.queue = 1;
    c.status = DownloadStatus::Completed;
    c.total_size = 10;
    c.downloaded = 10;
    // Insertion order matters to the callers: a gets the lowest id and c the highest, which the
    // full-read test relies on when it lists them in that order.
    Ids ids;
    ids.a = insert(a);
    ids.b = insert(b);
    ids.c = insert(c);
    return ids;
  }

  // Stops every transfer and waits until their outcomes are written.
  void settle() {
    // Pausing only asks the transfers to stop, so the table is polled under the state lock until
    // no entry runs. An outcome written later would land after the next baseline and be reported
    // as that case's change.
    pause_all(*engine);
    ASSERT_TRUE(wait_until([&] {
      StateLock lock(engine->state_mutex);
      return std::none_of(engine->state.table.begin(), engine->state.table.end(),
                          [](const auto &kv) { return kv.second.running(); });
    }));
  }

  // Keeps the order of the views and does not sort, so comparing its result also checks the order
  // in which the engine reports them.
  static std::vector<uint64_t> ids_of(const std::vector<DownloadView> &views) {
    std::vector<uint64_t> out;
    for (const auto &v : views)
      out.push_back(v.id);
    return out;
  }
};

TEST_F(DownloadChanges, EachOperationReportsExactlyWhatItChanged) {
  struct Case {
    const char *name;
    // Runs the operation; returns the ids expected as changed and as removed.
    std::function<std::pair<std::vector<uint64_t>, std::vector<uint64_t>>(const Ids &)> run;
  };
  const std::vector<Case> cases = {
      {"nothing", [&](const Ids &) { return std::pair<std::vector<uint64_t>, std::vector<uint64_t>>{}; }},
      {"add",
       [&](const Ids &) {
         NewDownloadRequest r;
         r.url = "http://127.0.0.1:9/new.bin";
         // Not started, so no transfer can change the download between the operation and the read.
         r.start = false;
         const uint64_t id = add_downloads(engine, std::move(r));
         return std::pair<std::vector<uint64_t>, std::vector<uint64_t>>{{id}, {}};
       }},
      {"resume",
       [&](const Ids &ids) {
         resume_download(engine, ids.a);
         return std::pair<std::vector<uint64_t>, std::vector<uint64_t>>{{ids.a}, {}};
       }},
      {"pause of a paused download",
       [&](const Ids &ids) {
         pause_download(*engine, ids.b);
         return std::pair<std::vector<uint64_t>, std::vector<uint64_t>>{};
       }},
      {"pause all with nothing running",
       [&](const Ids &) {
         pause_all(*engine);
         return std::pair<std::vector<uint64_t>, std::vector<uint64_t>>{};
       }},
      {"description",
       [&](const Ids &ids) {
         DownloadEdit edit;
         edit.description = "changed";
         EXPECT_TRUE(change_download_url(*engine, ids.b, edit));
         return std::pair<std::vector<uint64_t>, std::vector<uint64_t>>{{ids.b}, {}};
       }},
      {"queue",
       [&](const Ids &ids) {
         set_download_queue(engine, ids.b, std::nullopt);
         return std::pair<std::vector<uint64_t>, std::vector<uint64_t>>{{ids.b}, {}};
       }},
      {"move in queue",
       [&](const Ids &ids) {
         // Moving b up one place swaps it with a, so a's position changes too and both are
         // expected.
         move_in_queue(*engine, ids.b, -1);
         return std::pair<std::vector<uint64_t>, std::vector<uint64_t>>{{ids.a, ids.b}, {}};
       }},
      {"restart",
       [&](const Ids &ids) {
         restart_download(engine, ids.a);
         return std::pair<std::vector<uint64_t>, std::vector<uint64_t>>{{ids.a}, {}};
       }},
      {"action when done",
       [&](const Ids &ids) {
         set_on_complete_action(*engine, ids.a, AfterDoneAction::Exit);
         return std::pair<std::vector<uint64_t>, std::vector<uint64_t>>{{ids.a}, {}};
       }},
      {"speed limit",
       [&](const Ids &ids) {
         set_download_speed_limit(*engine, ids.b, true, 100);
         return std::pair<std::vector<uint64_t>, std::vector<uint64_t>>{{ids.b}, {}};
       }},
      {"live bytes written by a transfer",
       [&](const Ids &ids) {
         // The lock is held until the lambda returns, so it is free again before the changes are
         // read.
         StateLock lock(engine->state_mutex);
         // Bytes go straight into the transfer's counter without passing through an engine
         // operation, so the read has to notice the counter itself.
         engine->state.table.at(ids.a).progress->add_downloaded(100);
         return std::pair<std::vector<uint64_t>, std::vector<uint64_t>>{{ids.a}, {}};
       }},
      {"remove one",
       [&](const Ids &ids) {
         remove_download(engine, ids.a, false);
         return std::pair<std::vector<uint64_t>, std::vector<uint64_t>>{{}, {ids.a}};
       }},
      {"remove two",
       [&](const Ids &ids) {
         remove_downloads(engine, {ids.a, ids.c}, false);
         return std::pair<std::vector<uint64_t>, std::vector<uint64_t>>{{}, {ids.a, ids.c}};
       }},
      {"clear finished",
       [&](const Ids &ids) {
         clear_completed_downloads(*engine);
         return std::pair<std::vector<uint64_t>, std::vector<uint64_t>>{{}, {ids.c}};
       }},
      {"add then remove",
       [&](const Ids &) {
         NewDownloadRequest r;
         r.url = "http://127.0.0.1:9/brief.bin";
         r.start = false;
         const uint64_t id = add_downloads(engine, std::move(r));
         remove_download(engine, id, false);
         // The id was not in the baseline, yet it is expected as removed and not as changed: a
         // reader has to accept the removal of an id it never saw.
         return std::pair<std::vector<uint64_t>, std::vector<uint64_t>>{{}, {id}};
       }},
      {"finished outcome",
       [&](const Ids &ids) {
         resume_download(engine, ids.b);
         // The outcome is set only once the run has begun, and the wait for Completed ensures it
         // is in the record before the changes are read.
         EXPECT_TRUE(wait_until([&] { return running(ids.b); }));
         runs->set(ids.b, Status{});
         EXPECT_TRUE(wait_status(ids.b, DownloadStatus::Completed));
         return std::pair<std::vector<uint64_t>, std::vector<uint64_t>>{{ids.b}, {}};
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    settle();
    // The downloads of earlier cases go, so that what is reported below is this case's own.
    remove_downloads(engine, ids_of(list_download_views(*engine)), false);
    const Ids ids = three();
    // Taken after the inserts, so the three new downloads belong to the baseline. It is full and
    // lists no removals, although the previous downloads were removed just before.
    const auto before = download_changes_since(*engine, 0);
    ASSERT_TRUE(before.full);
    ASSERT_TRUE(before.removed.empty());
    auto [changed, removed] = c.run(ids);
    const auto after = download_changes_since(*engine, before.revision);
    EXPECT_FALSE(after.full);
    // Only the expected ids are sorted. The engine's own lists are compared as they come, so they
    // must already be in ascending id order.
    std::sort(changed.begin(), changed.end());
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(ids_of(after.changed), changed);
    EXPECT_EQ(after.removed, removed);
    // Holds for the cases that change nothing as well, so a higher revision alone does not mean
    // that a download changed.
    EXPECT_GT(after.revision, before.revision);
    for (const auto &v : after.changed)
      EXPECT_EQ(v.status, get_download_view(*engine, v.id)->status);
    // Nothing more on the next read.
    const auto again = download_changes_since(*engine, after.revision);
    EXPECT_TRUE(again.changed.empty()) << again.changed.size();
    EXPECT_TRUE(again.removed.empty());
  }
}

TEST_F(DownloadChanges, AFirstReadHoldsEveryDownloadInIdOrder) {
  const Ids ids = three();
  const auto all = download_changes_since(*engine, 0);
  EXPECT_TRUE(all.full);
  EXPECT_EQ(ids_of(all.changed), (std::vector<uint64_t>{ids.a, ids.b, ids.c}));
  EXPECT_EQ(ids_of(all.changed), ids_of(list_download_views(*engine)));
}

} // namespace
} // namespace yorv::engine::testing
