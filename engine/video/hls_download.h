#pragma once
// The run of an HLS download: playlist (and variant), keys fetched once, segments fetched by parallel
// workers into a parts folder (one file per segment, each through a temporary file), and the join of the
// initialisation section and every segment, in playlist order, into the target file: while the segments
// arrive when there is no initialisation section, else after the last one.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>

#include "cancel.h"
#include "download_record.h"
#include "error.h"
#include "fileio.h"
#include "http_client.h"
#include "limiter.h"
#include "live_progress.h"

namespace yorv::engine {

struct HlsPrefetch;

// Puts the data of part `index`, written through `fd`, on the disk; 0 or the error number.
using HlsPartFlush = std::function<int(int fd, uint64_t index)>;

struct HlsJob {
  std::string url; // the playlist address
  RequestHeaders headers;
  std::string user_agent; // when the headers carry none
  std::filesystem::path target;
  std::filesystem::path parts_dir;
  SharedLimiter limiter;        // the download's own
  SharedLimiter global_limiter; // the engine's
  SharedHttpClient client;
  uint32_t connections = 1;                   // workers: at least 1, at most 16
  uint32_t retries = 0;                       // tries of one segment after its first failure
  std::chrono::milliseconds retry_unit{1000}; // a segment's n-th retry waits min(2n, 20) of these
  std::chrono::milliseconds stall{60000};     // a fetch that receives nothing for this long fails
  asio::io_context *io = nullptr;             // where the workers run
  asio::thread_pool *pool = nullptr;          // where the join runs
  asio::thread_pool *files = nullptr;         // where the parts are written and flushed; `pool` when unset
  std::shared_ptr<FileIdentity> written;      // when set: the complete target's device and inode
  // When set: the playlist at `url` being fetched already, taken instead of a fetch of its own when it was
  // asked with the same headers (see start_hls_prefetch).
  std::shared_ptr<HlsPrefetch> prefetched;
  HlsPartFlush flush_part; // fdatasync(2) when unset
  // When set: called on a worker's thread once part `index` is on disk under its name, before the join
  // while the parts arrive takes it (and maybe removes the folder with it).
  std::function<void(uint64_t index)> part_stored;
  // When set: once the target is complete the parts folder takes this name in one rename, for the caller to
  // delete later, instead of being deleted on the way to the end of the run (see drop_hls_parts).
  std::filesystem::path parts_cleanup;
};

// Starts fetching the playlist of `job` (its address, headers and user agent) on `io`, beside whatever the
// caller does meanwhile, for instance the probe that tells whether the address is a playlist. The fetch ends
// with the token, or with drop_hls_prefetch.
std::shared_ptr<HlsPrefetch> start_hls_prefetch(const HlsJob &job, asio::io_context &io, CancelToken token);
// Stops a prefetch that will not be used.
void drop_hls_prefetch(const std::shared_ptr<HlsPrefetch> &prefetch);
// Whether a run of `job` would take the prefetch: the same address, headers and user agent.
bool hls_prefetch_matches(const HlsPrefetch &prefetch, const HlsJob &job);

inline constexpr uint32_t max_hls_workers = 16;

// Success when the target file is complete; the error text otherwise ("cancelled" when the token fired).
asio::awaitable<Status> run_hls(HlsJob job, SharedProgress progress, CancelToken token);

// AES-128-CBC with PKCS#7 padding removed, in place.
Status decrypt_segment_aes128(std::string_view key, const std::array<uint8_t, 16> &iv, std::string &data);

// The vector of a segment without its own: the sequence number as a 16-byte big-endian number.
std::array<uint8_t, 16> sequence_iv(uint64_t sequence);

// SipHash-1-3 with both keys zero.
uint64_t siphash13(std::string_view data);

// 16 lower-case hex digits naming a media playlist and its initialisation address.
std::string playlist_identity(std::string_view text, const std::optional<std::string> &init_address);

// "000012.part" for index 12.
std::string hls_part_name(uint64_t index);

// Writes part `index` into `dir` through a temporary file, whose data is on the disk (`flush`, fdatasync(2)
// when unset) before it takes the part's name; a failed write or flush removes it.
Status write_hls_part(const std::filesystem::path &dir, uint64_t index, const std::string &data,
                      const HlsPartFlush &flush = nullptr);

// The parts folder's record of the length of every part written: "index length" lines, appended after each
// part's data is on the disk and the part has its name; the last line of an index holds.
inline constexpr std::string_view hls_sizes_name = "parts.size";

// The recorded length of each of `count` parts, none for a part without a line.
std::vector<std::optional<uint64_t>> read_hls_part_sizes(const std::filesystem::path &parts_dir,
                                                         uint64_t count);

// Writes the initialisation bytes and every part file in order into the target, then drops the folder
// (drop_hls_parts with `cleanup`); part i must hold sizes[i] bytes. A failed write removes the target; a
// target cut or replaced under the join fails it. `written`, when given, receives the complete target's
// device and inode.
Status join_hls_parts(const std::filesystem::path &target, const std::filesystem::path &parts_dir,
                      const std::string &init, const std::vector<uint64_t> &sizes,
                      FileIdentity *written = nullptr, const std::filesystem::path &cleanup = {});

// The parts folder of a complete target goes: renamed to `cleanup` when given (never over an existing
// name), else, or when that rename fails, deleted with its parts.
void drop_hls_parts(const std::filesystem::path &parts_dir, const std::filesystem::path &cleanup);

} // namespace yorv::engine
