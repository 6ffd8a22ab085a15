#pragma once
// The engine's own state: the download table with its run-time companions, the state lock, and the
// operations that run with it held. Only the manager and its tests see this header.

#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "limiter.h"
#include "live_progress.h"
#include "manager.h"
#include "utf8_text.h"
#include "work_files.h"

namespace yorv::engine {

// Absent, or nothing but white space.
inline bool blank_text(const std::optional<std::string> &s) {
  return !s || trim_unicode_space(*s).empty();
}

struct SpeedSample {
  SteadyTime time;
  uint64_t bytes = 0;
};

// One table row: the stored record and its run-time companions (never saved).
struct DownloadEntry {
  DownloadRecord record;
  // The last two seconds' samples while it runs; empty (and without storage) otherwise. A vector, as a
  // deque holds half a kilobyte even when empty.
  std::vector<SpeedSample> speed_samples;
  double speed = 0.0;
  SharedSegments video = std::make_shared<SegmentList>();
  SharedSegments audio = std::make_shared<SegmentList>();
  SharedLimiter limiter = std::make_shared<SpeedLimiter>(0); // the download's own limit
  SharedProgress progress = std::make_shared<LiveProgress>();
  std::optional<CancelToken> token; // present exactly while a task runs for the download
  uint64_t counted_mark = 0;
  bool ran_since_save = false; // its part files may hold data that was not flushed yet
  // The list on disk holds this download: a new one is saved before its task makes any file.
  bool listed = false;
  // The list on disk may hold saved positions for this download: before its part file is made anew, a
  // save without them must land first.
  bool listed_positions = false;
  // The list on disk may hold this download as finished: before its task makes a part file again (a
  // Restart), a save that holds it unfinished must land first.
  bool listed_finished = false;
  // A file operation outside the state lock works on this download's files (a move, a deletion): it is
  // neither started nor relocated meanwhile.
  bool file_work = false;
  // Started by the new-download dialog while the user still edits it: never an address already listed, and
  // removed at the next start unless the user confirmed it first (the clean-up file names it meanwhile).
  bool provisional = false;
  // What names the download's files in the list on disk, as a hash (file_names_hash); none when not known.
  std::optional<uint64_t> listed_names;
  // Set when the finished file has its final name while the task has not recorded the outcome yet: saves
  // hold the download as finished from then on (with this finish time).
  std::optional<DateTime> finished_on_disk;
  // The part file's second name after a finish that linked it to the final name; removed once a list that
  // holds the download as finished is on disk.
  std::optional<std::filesystem::path> leftover_part;
  // Moves on with every change of what the download's view shows (see touch); the live figures the
  // transfer writes without the lock are compared with `live_seen` when the views are read.
  uint64_t revision = 0;
  struct LiveSeen {
    uint64_t downloaded = 0, total = 0, uploaded = 0, upload_speed = 0;
    double torrent_speed = 0.0, speed = 0.0;
    uint32_t connections = 0, parts_total = 0, parts_done = 0;
    bool torrent = false, joining = false;
    bool operator==(const LiveSeen &) const = default;
  } live_seen;
  std::vector<Segment> segments_seen; // of a running download, as last read

  bool running() const { return token.has_value(); }
};

// A new revision, above every one handed out before (in any engine).
uint64_t next_download_revision();
// The last revision handed out.
uint64_t last_download_revision();
// Marks a download as changed for the readers of changed views. Every change of a record's fields, an
// insertion into the table, and a replaced segment list calls it (state mutex held).
inline void touch(DownloadEntry &entry) {
  entry.revision = next_download_revision();
}

// A download removed while a file operation worked on its files: they are deleted once that operation ends,
// in the place it left them.
struct LeavingDownload {
  DownloadRecord record;
  bool delete_file = false;
  bool discard = false;
  uint64_t cleanup = 0; // the key of its names held until its files are deleted
};

// What a path held when it was looked at: nothing, or a file or folder by its device and inode, a file by
// its size and time of change too (an inode number freed may be given to the next file made).
struct PathIdentity {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  bool regular = false;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const PathIdentity &) const = default;
};

// A removed download whose files are still to be deleted, from its removal until its clean-up has ended. The
// clean-up file in the data folder lists these, and is written before any list without the download: a
// start after a crash ends the clean-ups the crash cut short.
struct RemovedFiles {
  DownloadRecord record;
  bool target = false;   // its finished file or folder goes too
  uint64_t revision = 0; // the state's `removal_revision` when it was last changed
  // A list without the download, and the clean-up file with this entry as it is, are on disk: its files
  // may go.
  bool saved = false;
  // Not removed: the dialog's unconfirmed download, still in the table; the next start removes it with its
  // files.
  bool provisional = false;
  // What its finished file or folder was when the clean-up file first named it: the clean-up deletes that,
  // never a file put at its path since. None for an unfinished one (still written to) and in the clean-up
  // files of earlier versions, whose paths alone count.
  std::optional<PathIdentity> target_was;
};

// A move or rename of a download's files, from the moment the moves file names it until a list that names
// the new place is on disk: a start after a crash finishes it (the list names the new place) or undoes it.
struct MovedFiles {
  DownloadRecord before, after;
  // Sources a copy to another file system left; they go once the list names the new place.
  std::vector<std::filesystem::path> left;
  bool placed = false; // the files and the record are in the new place; a list that names it is to be saved
};

struct EngineState {
  std::vector<uint64_t> finished_ids;
  std::vector<EngineEvent> events;
  std::deque<SpeedSample> quota_samples;
  std::vector<uint64_t> quota_paused_ids;
  std::optional<std::array<unsigned, 3>> schedule_memo; // day of the year, hour, minute
  SteadyTime last_save;
  std::unordered_set<uint64_t> started_queues;
  std::map<uint64_t, DownloadEntry> table;
  // Downloads taken out of the table, with the revision of their removal, oldest first; bounded.
  std::deque<std::pair<uint64_t, uint64_t>> removed; // revision, id
  uint64_t removed_floor = 0;                        // the newest revision dropped from `removed`
  // Removed downloads whose files a delayed clean-up is still to delete, by clean-up. Their names stay taken
  // until it ends, so that no other download takes over a file it is about to delete.
  std::map<uint64_t, std::vector<DownloadRecord>> pending_cleanups;
  // The taken names that single adds keep between them (add_ops.cpp), valid while nothing else changed.
  std::shared_ptr<void> add_names;
  uint64_t next_cleanup = 1;

  std::map<uint64_t, RemovedFiles> removed_files; // by download id
  uint64_t removal_revision = 0;                  // moves on with every change of `removed_files`
  uint64_t removal_revision_on_disk = 0;          // the one the clean-up file holds
  // The disk's messages of removals whose files went before the list without them could be saved, unread.
  std::vector<std::string> removal_notices;
  // The download that replaces a removed one, by the clean-up that deletes the old one's files: it may
  // start once that has ended.
  std::map<uint64_t, uint64_t> replacements;
  // Confirmed downloads whose mark beside the clean-up file stands for the confirmation that file could not
  // take; the marks go once a clean-up file without them is on disk.
  std::vector<uint64_t> confirmation_marks;

  std::map<uint64_t, MovedFiles> moves; // by download id; the moves file in the data folder lists them

  std::map<uint64_t, LeavingDownload> leaving;
  // Removed downloads whose task has not ended yet; each token is cancelled when its task ends, and their
  // files are deleted only then.
  std::map<uint64_t, CancelToken> stopping;
  uint64_t next_id = 1;
  bool dirty = false;
  bool save_soon = false; // a download was added: the next tick saves, whatever the interval
  bool exit_request = false;
  bool work_seen = false;
  bool quota_blocked = false;
  AfterDoneAction when_done = AfterDoneAction::Nothing;
  uint8_t pending_power_action = no_power_action;
};

// Holds the state mutex and counts its depth on this thread (checked by every wait).
class StateLock {
public:
  explicit StateLock(std::mutex &m) : lock_(m) { ++state_lock_depth(); }
  ~StateLock() {
    if (lock_.owns_lock())
      --state_lock_depth();
  }
  void unlock() {
    lock_.unlock();
    --state_lock_depth();
  }
  void lock() {
    lock_.lock();
    ++state_lock_depth();
  }
  StateLock(const StateLock &) = delete;
  StateLock &operator=(const StateLock &) = delete;

private:
  std::unique_lock<std::mutex> lock_;
};

class Engine : public std::enable_shared_from_this<Engine> {
public:
  RuntimeHandle runtime;
  std::filesystem::path data_folder;
  EngineHooks hooks;

  std::mutex state_mutex;
  EngineState state; // only with state_mutex held
  // Serialises the writes of downloads.json, each with a snapshot taken after the one before it. Taken
  // before the state mutex, never inside it.
  std::mutex save_mutex;
  // Held by a loop tick for its whole length, so that stopping the engine can wait for the last one.
  std::mutex tick_mutex;

  mutable std::shared_mutex settings_mutex;
  Settings settings;
  std::mutex settings_write_mutex;

  CancelToken life;      // cancelled when the engine stops; ends the loop
  SharedNetwork network; // the shared HTTP client and the global limiter
  ProxyConfig proxy;     // what the client was built from

  const Clock &clock() const { return runtime->clock(); }
  DateTime utc_now() const;
  std::filesystem::path downloads_path() const { return data_folder / "downloads.json"; }
  std::filesystem::path settings_path() const { return data_folder / "settings.json"; }
  std::filesystem::path removals_path() const { return data_folder / "removals.json"; }
};

DownloadView download_view(const DownloadEntry &entry); // state mutex held
// Takes a download out of the table and notes its removal for the readers of changed views (state mutex
// held); returns the entry.
DownloadEntry take_entry(EngineState &state, std::map<uint64_t, DownloadEntry>::iterator it);
// Notes the removal of a download already taken out of the table (state mutex held).
void note_removed(EngineState &state, uint64_t id);
// The records whose names a new or renamed download must not take: the table's (but `skip`'s) and those of
// removed downloads whose files are still to be deleted (state mutex held).
std::vector<const DownloadRecord *> records_holding_names(const EngineState &state,
                                                          std::optional<uint64_t> skip = std::nullopt);
// Starts waiting downloads within the limits; never waits for a task.
void dispatch_queued(const EngineHandle &engine);

// The body of one download's task: runs the transfer, then records its outcome.
asio::awaitable<void> download_task(EngineHandle engine, uint64_t id, CancelToken token);
// Saves the list unless it holds `id` already, and not as finished (or `id` was removed); the save mutex is
// taken.
Status save_download_list_holding(Engine &engine, uint64_t id);
// Saves the list unless a list without these removed downloads, and the clean-up file with them, are on disk
// already; the save mutex is taken.
Status save_download_list_without(Engine &engine, const std::vector<uint64_t> &ids);
// Takes the removed downloads whose clean-up has ended out of the clean-up file; the save mutex is taken.
Status forget_removed_files(Engine &engine, const std::vector<uint64_t> &ids);
// The new-download dialog's download confirmed by the user: the clean-up file no longer names it, and the
// list holds it, on disk before this returns unless the disk refuses (save mutex and state mutex not held).
Status confirm_provisional_download(Engine &engine, uint64_t id);
// The outcome write-back of the download task (after the transfer has ended).
void record_download_outcome(const EngineHandle &engine, uint64_t id, const Status &outcome);

asio::awaitable<void> engine_loop(EngineHandle engine);

std::vector<DownloadRecord> snapshot_download_list(EngineState &state); // state mutex held
// Builds a table entry for a record: live counters from its segments, segment lists copied.
DownloadEntry make_entry(DownloadRecord record);
// Connecting, downloading or assembling.
bool status_active(DownloadStatus s);
// The record of a download whose file is finished: Completed, no ranges, its size known (state mutex held).
void mark_finished(DownloadEntry &entry, DateTime at);
// Cancels the entry's task and marks it paused when it was queued or active (state mutex held).
void pause_entry(DownloadEntry &entry);
// The record of a download whose files a file operation works on: in the table, or removed meanwhile
// (state mutex held; nullptr when neither).
DownloadRecord *busy_record(EngineState &state, uint64_t id);
// Ends the file operation on `id`'s files (state mutex held). A download removed meanwhile comes back: its
// files, as its record names them now, go through delete_removed_files once the lock is let go.
std::optional<LeavingDownload> end_file_work(EngineState &state, uint64_t id);
// Deletes the files of a download removed during a file operation, later, on the file pool (state mutex not
// held; nothing for none).
void delete_removed_files(Engine &engine, std::optional<LeavingDownload> gone);
// Notes a removed download whose files a clean-up is to delete, or its record as a file operation left it
// (state mutex held).
void note_removed_files(EngineState &state, const DownloadRecord &record, bool target);
// The new-download dialog's unconfirmed download, named in the clean-up file while it is in the table, and
// taken out of it once the user confirms it (state mutex held).
void note_provisional_download(EngineState &state, const DownloadRecord &record);
void forget_provisional_download(EngineState &state, uint64_t id);
struct NewDownloadRequest;
// The download that replaces `old`, just taken out of the table, inserted under its name when it asks for
// that name, with work files of its own; it does not start before the clean-up of `old` has ended (state
// mutex held).
uint64_t insert_replacement(Engine &engine, const Settings &s, NewDownloadRequest req,
                            const DownloadRecord &old);
// A confirmation the clean-up file could not take (a full disk): an empty file beside it, which needs no
// room, keeps the next start from removing the download or its files. False when not even that was made.
bool mark_confirmation(Engine &engine, uint64_t id);
// The marks of confirmations a clean-up file now on disk holds (save mutex held, state mutex not).
void drop_confirmation_marks(Engine &engine);
// The clean-up file: the removed downloads whose files are still to be deleted. A missing file holds none;
// one that cannot be read is said on standard error and holds none.
Status write_removals_file(const std::filesystem::path &path, const std::vector<RemovedFiles> &entries);
// Looks at the finished files and folders these entries are to delete and that were not looked at yet, for
// the clean-up file (file system work: no mutex needed); the entries it looked at.
std::vector<const RemovedFiles *> note_target_identities(std::vector<RemovedFiles> &entries);
std::vector<RemovedFiles> read_removals_file(const std::filesystem::path &path);
// At start: the clean-ups of the file that a crash cut short go on, for the downloads the list does not hold
// (state mutex not held).
void resume_removed_files(const EngineHandle &engine, std::vector<RemovedFiles> found);

} // namespace yorv::engine
