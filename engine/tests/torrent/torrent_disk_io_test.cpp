// The torrent session's disk back end on real files: blocks in several orders, written again, partly present
// from an earlier run, across two files, and the SHA-1 each piece check gives back.
#include "torrent_disk_io.h"

#include <algorithm>
#include <optional>
#include <random>

#include <gtest/gtest.h>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/storage_defs.hpp>
#include <libtorrent/torrent_info.hpp>

#include "test_support.h"

using namespace yorv::engine;
namespace fs = std::filesystem;

namespace {

constexpr int block = 16 * 1024;
constexpr int piece_size = 4 * block;

std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto &c : s)
    c = static_cast<char>(gen());
  return s;
}

// A v1 torrent of real files in `source`: (name, size) each, one folder when there are several.
struct Content {
  fs::path source;
  std::vector<std::pair<std::string, std::string>> files; // relative path, bytes
  std::shared_ptr<lt::torrent_info> info;
  std::string all; // the files' bytes one after the other, as the pieces cover them

  int piece_length;

  Content(const fs::path &root, const std::vector<std::pair<std::string, size_t>> &sizes,
          int piece = piece_size)
      : source(root / "src"), piece_length(piece) {
    lt::file_storage storage;
    unsigned seed = 1;
    for (const auto &[name, size] : sizes) {
      const std::string path = sizes.size() == 1 ? name : "set/" + name;
      std::string bytes = random_bytes(size, seed++);
      fs::create_directories((source / path).parent_path());
      yorv::test::write_file(source / path, bytes);
      storage.add_file(path, static_cast<int64_t>(size));
      all += bytes;
      files.emplace_back(path, std::move(bytes));
    }
    lt::create_torrent t(storage, piece_length, lt::create_torrent::v1_only);
    lt::set_piece_hashes(t, source.string());
    std::vector<char> buf;
    lt::bencode(std::back_inserter(buf), t.generate());
    info = std::make_shared<lt::torrent_info>(buf, lt::from_span);
  }
};

// One back end with one torrent saved to `folder`.
struct Disk {
  lt::io_context ioc;
  lt::settings_pack settings;
  lt::counters counters;
  std::unique_ptr<lt::disk_interface> io;
  std::string folder;
  lt::aux::vector<lt::download_priority_t, lt::file_index_t> priorities;
  lt::storage_holder storage;

  Disk(const Content &c, const fs::path &out)
      : io(torrent_disk_io(ioc, settings, counters)), folder(out.string()) {
    lt::storage_params p(c.info->files(), nullptr, folder, lt::storage_mode_sparse, priorities,
                         c.info->info_hashes().v1);
    storage = io->new_torrent(p, std::shared_ptr<void>());
  }
  ~Disk() {
    storage.reset();
    io->abort(true);
  }

  std::optional<lt::storage_error> write(int piece, int start, const std::string &data) {
    lt::peer_request r{lt::piece_index_t(piece), start, static_cast<int>(data.size())};
    std::optional<lt::storage_error> result;
    io->async_write(storage, r, data.data(), nullptr, [&](const lt::storage_error &e) { result = e; });
    io->submit_jobs();
    run_until([&] { return result.has_value(); });
    return result;
  }

  // The block written without an error.
  bool put(int piece, int start, const std::string &data) {
    auto e = write(piece, start, data);
    return e && !*e;
  }

  lt::sha1_hash hash(int piece) {
    std::optional<lt::sha1_hash> result;
    io->async_hash(storage, lt::piece_index_t(piece), {}, lt::disk_interface::v1_hash,
                   [&](lt::piece_index_t, const lt::sha1_hash &h, const lt::storage_error &e) {
                     EXPECT_FALSE(e) << e.ec.message();
                     result = h;
                   });
    io->submit_jobs();
    run_until([&] { return result.has_value(); });
    return result.value_or(lt::sha1_hash());
  }

  template <class F> void run_until(F done) {
    for (int i = 0; i < 10000 && !done(); ++i) {
      ioc.restart();
      ioc.run_one_for(std::chrono::milliseconds(10));
    }
  }
};

// The bytes of block `b` of piece `p`.
std::string block_of(const Content &c, int p, int b) {
  const size_t at =
      static_cast<size_t>(p) * static_cast<size_t>(c.piece_length) + static_cast<size_t>(b) * block;
  return c.all.substr(at, std::min<size_t>(block, c.all.size() - at));
}

int blocks_in(const Content &c, int p) {
  return (c.info->files().piece_size(lt::piece_index_t(p)) + block - 1) / block;
}

void expect_files(const Content &c, const fs::path &out) {
  for (const auto &[path, bytes] : c.files)
    EXPECT_TRUE(yorv::test::read_file(out / path) == bytes) << path;
}

struct OrderCase {
  const char *name;
  std::vector<std::pair<std::string, size_t>> files;
  std::vector<int>
      order; // block indexes of every piece, in the order they are written; -1 stands for the last
};

class TorrentDiskIoOrder : public ::testing::TestWithParam<OrderCase> {};

// Every piece checks against the torrent's own hash and the files hold the content, whatever the block order.
TEST_P(TorrentDiskIoOrder, PiecesCheckAndFilesHoldTheContent) {
  const auto &tc = GetParam();
  const fs::path root = yorv::test::make_temp_dir("disk-io");
  Content c(root, tc.files);
  {
    Disk d(c, root / "out");
    for (int p = 0; p < c.info->num_pieces(); ++p) {
      const int n = blocks_in(c, p);
      std::vector<int> order;
      for (int b : tc.order) {
        const int real = b < 0 ? n - 1 : b;
        if (real < n && std::find(order.begin(), order.end(), real) == order.end())
          order.push_back(real);
      }
      for (int b = 0; b < n; ++b)
        if (std::find(order.begin(), order.end(), b) == order.end())
          order.push_back(b);
      for (int b : order) {
        ASSERT_TRUE(d.put(p, b * block, block_of(c, p, b))) << p << " " << b;
      }
      EXPECT_EQ(d.hash(p), c.info->hash_for_piece(lt::piece_index_t(p))) << tc.name << " piece " << p;
    }
  }
  expect_files(c, root / "out");
  fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, TorrentDiskIoOrder,
    ::testing::Values(OrderCase{"in_order", {{"one.bin", 5 * piece_size + 3 * block + 100}}, {}},
                      OrderCase{"last_first", {{"one.bin", 5 * piece_size + 3 * block + 100}}, {-1}},
                      OrderCase{"reversed", {{"one.bin", 3 * piece_size}}, {3, 2, 1, 0}},
                      OrderCase{"swapped_pairs", {{"one.bin", 3 * piece_size}}, {1, 0, 3, 2}},
                      OrderCase{"two_files_across_a_piece",
                                {{"a.bin", piece_size + 2 * block + 7}, {"b.bin", 2 * piece_size + 11}},
                                {2, 0, 1}}),
    [](const auto &info) { return std::string(info.param.name); });

// The check of a piece whose blocks all came in this run is the SHA-1 of the blocks as written: bytes changed
// on disk behind the back end's back afterwards do not reach it (the file is not read back).
TEST(TorrentDiskIo, PieceIsCheckedFromTheBlocksAsWritten) {
  const std::vector<int> orders[] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {0, 2, 1, 3}};
  for (const auto &order : orders) {
    const fs::path root = yorv::test::make_temp_dir("disk-io");
    Content c(root, {{"one.bin", 2 * piece_size}});
    Disk d(c, root / "out");
    for (int b : order)
      ASSERT_TRUE(d.put(0, b * block, block_of(c, 0, b)));
    yorv::test::write_file(root / "out" / "one.bin", std::string(2 * piece_size, '\0'));
    EXPECT_EQ(d.hash(0), c.info->hash_for_piece(lt::piece_index_t(0))) << order[0] << order[1];
    fs::remove_all(root);
  }
}

// A block written wrong and then again right: the check sees what the file holds.
TEST(TorrentDiskIo, BlockWrittenAgainChecksTheLastData) {
  struct Case {
    const char *name;
    std::vector<std::pair<int, bool>> writes; // block, right data
    bool matches;
  };
  const Case cases[] = {
      {"wrong_block_fails", {{0, true}, {1, false}, {2, true}, {3, true}}, false},
      {"wrong_then_right_ahead", {{1, false}, {1, true}, {0, true}, {2, true}, {3, true}}, true},
      {"right_after_hashed_wrong", {{0, true}, {1, false}, {1, true}, {2, true}, {3, true}}, true},
      {"wrong_after_hashed_right", {{0, true}, {1, true}, {1, false}, {2, true}, {3, true}}, false},
      {"whole_piece_again", {{0, false}, {1, false}, {2, true}, {3, true}, {0, true}, {1, true}}, true},
  };
  for (const auto &tc : cases) {
    const fs::path root = yorv::test::make_temp_dir("disk-io");
    Content c(root, {{"one.bin", 2 * piece_size}});
    Disk d(c, root / "out");
    for (auto [b, right] : tc.writes) {
      std::string data = block_of(c, 0, b);
      if (!right)
        data[100] = static_cast<char>(data[100] ^ 0x5a);
      ASSERT_TRUE(d.put(0, b * block, data)) << tc.name;
    }
    EXPECT_EQ(d.hash(0) == c.info->hash_for_piece(lt::piece_index_t(0)), tc.matches) << tc.name;
    fs::remove_all(root);
  }
}

// A piece begun in an earlier run (its first blocks on disk already) checks what the file holds, not only the
// blocks written now.
TEST(TorrentDiskIo, PieceBegunInAnEarlierRunChecksTheFile) {
  const fs::path root = yorv::test::make_temp_dir("disk-io");
  Content c(root, {{"one.bin", 2 * piece_size}});
  {
    Disk earlier(c, root / "out");
    for (int b = 0; b < 2; ++b)
      ASSERT_TRUE(earlier.put(0, b * block, block_of(c, 0, b)));
  }
  {
    Disk d(c, root / "out");
    for (int b = 2; b < 4; ++b)
      ASSERT_TRUE(d.put(0, b * block, block_of(c, 0, b)));
    EXPECT_EQ(d.hash(0), c.info->hash_for_piece(lt::piece_index_t(0)));
  }
  {
    // The same with wrong bytes left on disk from the earlier run.
    Disk earlier(c, root / "out2");
    std::string bad = block_of(c, 1, 0);
    bad[0] = static_cast<char>(bad[0] ^ 1);
    ASSERT_TRUE(earlier.put(1, 0, bad));
  }
  {
    Disk d(c, root / "out2");
    for (int b = 1; b < 4; ++b)
      ASSERT_TRUE(d.put(1, b * block, block_of(c, 1, b)));
    EXPECT_NE(d.hash(1), c.info->hash_for_piece(lt::piece_index_t(1)));
  }
  fs::remove_all(root);
}

// Pieces whose first block comes after more later blocks than the back end keeps are read back to be checked.
TEST(TorrentDiskIo, FirstBlockAfterMoreThanIsKeptChecksTheFile) {
  const int big = 8 << 20;
  const fs::path root = yorv::test::make_temp_dir("disk-io");
  Content c(root, {{"one.bin", 3 * static_cast<size_t>(big)}}, big);
  {
    Disk d(c, root / "out");
    for (int p = 0; p < 3; ++p)
      for (int b = 1; b < big / block; ++b)
        ASSERT_TRUE(d.put(p, b * block, block_of(c, p, b)));
    for (int p = 0; p < 3; ++p) {
      ASSERT_TRUE(d.put(p, 0, block_of(c, p, 0)));
      EXPECT_EQ(d.hash(p), c.info->hash_for_piece(lt::piece_index_t(p))) << p;
    }
  }
  expect_files(c, root / "out");
  fs::remove_all(root);
}

// A write that cannot open its file reports the file and the step.
TEST(TorrentDiskIo, WriteIntoAFileInTheWayReportsTheOpen) {
  const fs::path root = yorv::test::make_temp_dir("disk-io");
  Content c(root, {{"a.bin", piece_size}, {"b.bin", piece_size}});
  fs::create_directories(root / "out" / "set" / "a.bin"); // a folder where the file goes
  Disk d(c, root / "out");
  auto e = d.write(0, 0, block_of(c, 0, 0));
  ASSERT_TRUE(e);
  EXPECT_TRUE(*e);
  EXPECT_EQ(e->file(), lt::file_index_t(0));
  EXPECT_EQ(e->operation, lt::operation_t::file_open);
  auto ok = d.write(1, 0, block_of(c, 1, 0));
  ASSERT_TRUE(ok);
  EXPECT_FALSE(*ok) << ok->ec.message();
  fs::remove_all(root);
}

} // namespace
