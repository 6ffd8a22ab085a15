// The torrent session's disk back end: open files, one pwrite per block and piece checks from the written
// blocks; the rest is the library's plain back end. Every call comes from the library's network thread.

#include "torrent_disk_io.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/post.hpp>
#include <fcntl.h>
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/storage_defs.hpp>
#include <openssl/evp.h>
#include <unistd.h>

namespace yorv::engine {

namespace {

// The files kept open at once per torrent; past this all are closed and opened again as needed.
constexpr size_t max_open_files = 32;
// Blocks kept per piece while an earlier one is missing; past this the piece is checked by reading it back.
constexpr size_t max_ahead_bytes = 4u << 20;
// Blocks kept per torrent, all pieces together.
constexpr size_t max_ahead_total = 16u << 20;
// Pieces followed at once per torrent; blocks of others are checked by reading the piece back.
constexpr size_t max_followed_pieces = 64;

// The SHA-1 of a piece over its blocks in order, and the blocks that came ahead of a gap.
struct PieceSha1 {
  EVP_MD_CTX *ctx = nullptr;
  int next = 0;                           // the piece offset the next in-order block starts at
  bool lost = false;                      // the piece is checked by reading it back
  std::map<int, std::vector<char>> ahead; // by piece offset
  size_t ahead_bytes = 0;

  PieceSha1() : ctx(EVP_MD_CTX_new()) {
    if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) != 1)
      lost = true;
  }
  PieceSha1(const PieceSha1 &) = delete;
  PieceSha1 &operator=(const PieceSha1 &) = delete;
  ~PieceSha1() { EVP_MD_CTX_free(ctx); }

  void lose() {
    lost = true;
    ahead.clear();
    ahead_bytes = 0;
  }

  bool update(const char *data, size_t length) {
    if (EVP_DigestUpdate(ctx, data, length) != 1)
      return false;
    next += static_cast<int>(length);
    return true;
  }

  // Takes one written block: hashed now when it is the next one, else kept until the gap before it is filled.
  // A block written again after it was hashed loses the piece.
  void take(int start, const char *data, int length) {
    if (lost)
      return;
    if (start < next)
      return lose();
    const size_t n = static_cast<size_t>(length);
    if (start > next) {
      auto [it, fresh] = ahead.try_emplace(start);
      if (!fresh)
        ahead_bytes -= it->second.size();
      it->second.assign(data, data + n);
      ahead_bytes += n;
      if (ahead_bytes > max_ahead_bytes)
        lose();
      return;
    }
    if (!update(data, n))
      return lose();
    for (auto it = ahead.begin(); it != ahead.end() && it->first <= next;) {
      if (it->first < next || !update(it->second.data(), it->second.size()))
        return lose();
      ahead_bytes -= it->second.size();
      it = ahead.erase(it);
    }
  }
};

struct Storage {
  lt::storage_holder inner;
  const lt::file_storage *files = nullptr;
  std::string save_path;
  bool direct = true; // blocks are written here; false once the layout is the plain back end's own business
  std::unordered_map<int, int> open;                           // file index -> descriptor
  std::unordered_map<int, std::unique_ptr<PieceSha1>> hashing; // piece index -> hash of its blocks so far
  size_t ahead_total = 0;                                      // the blocks kept by all of them

  void forget_piece(std::unordered_map<int, std::unique_ptr<PieceSha1>>::iterator it) {
    ahead_total -= it->second->ahead_bytes;
    hashing.erase(it);
  }
  void forget_pieces() {
    hashing.clear();
    ahead_total = 0;
  }

  void close_files() {
    for (auto &[file, fd] : open)
      ::close(fd);
    open.clear();
  }
  ~Storage() { close_files(); }
};

lt::storage_error os_error(int code, lt::file_index_t file, lt::operation_t op) {
  return lt::storage_error(lt::error_code(code, lt::system_category()), file, op);
}

class TorrentDiskIo final : public lt::disk_interface {
public:
  TorrentDiskIo(lt::io_context &ioc, const lt::settings_interface &settings, lt::counters &counters)
      : ioc_(ioc), inner_(lt::posix_disk_io_constructor(ioc, settings, counters)) {}

  ~TorrentDiskIo() override { storages_.clear(); }

  lt::storage_holder new_torrent(const lt::storage_params &p, const std::shared_ptr<void> &torrent) override {
    lt::storage_holder inner = inner_->new_torrent(p, torrent);
    const auto idx = static_cast<lt::storage_index_t>(inner);
    auto s = std::make_unique<Storage>();
    s->inner = std::move(inner);
    s->files = &p.files;
    s->save_path = p.path;
    // Renamed files, preallocation and files kept out of the download (their blocks go to a partial file)
    // are left to the plain back end.
    s->direct = p.mapped_files == nullptr && p.mode == lt::storage_mode_sparse;
    for (const auto prio : p.priorities)
      if (prio == lt::dont_download)
        s->direct = false;
    const size_t i = static_cast<size_t>(static_cast<int>(idx));
    if (storages_.size() <= i)
      storages_.resize(i + 1);
    storages_[i] = std::move(s);
    return lt::storage_holder(idx, *this);
  }

  void remove_torrent(lt::storage_index_t idx) override {
    const size_t i = static_cast<size_t>(static_cast<int>(idx));
    if (i < storages_.size())
      storages_[i].reset(); // its holder removes it from the plain back end
  }

  void async_read(lt::storage_index_t storage, const lt::peer_request &r,
                  std::function<void(lt::disk_buffer_holder, const lt::storage_error &)> handler,
                  lt::disk_job_flags_t flags) override {
    inner_->async_read(storage, r, std::move(handler), flags);
  }

  bool async_write(lt::storage_index_t storage, const lt::peer_request &r, const char *buf,
                   std::shared_ptr<lt::disk_observer> o,
                   std::function<void(const lt::storage_error &)> handler,
                   lt::disk_job_flags_t flags) override {
    Storage *s = at(storage);
    if (!s || !s->direct)
      return inner_->async_write(storage, r, buf, std::move(o), std::move(handler), flags);
    lt::storage_error error = write(*s, r, buf);
    note_block(*s, r, buf, !error);
    boost::asio::post(ioc_, [h = std::move(handler), error] { h(error); });
    return false;
  }

  void async_hash(lt::storage_index_t storage, lt::piece_index_t piece, lt::span<lt::sha256_hash> v2,
                  lt::disk_job_flags_t flags,
                  std::function<void(lt::piece_index_t, const lt::sha1_hash &, const lt::storage_error &)>
                      handler) override {
    if (Storage *s = at(storage)) {
      auto it = s->hashing.find(static_cast<int>(piece));
      if (it != s->hashing.end()) {
        std::unique_ptr<PieceSha1> h = std::move(it->second);
        s->ahead_total -= h->ahead_bytes;
        s->hashing.erase(it);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        if (v2.empty() && (flags & lt::disk_interface::v1_hash) && !h->lost &&
            h->next == s->files->piece_size(piece) && EVP_DigestFinal_ex(h->ctx, digest, &len) == 1 &&
            len == lt::sha1_hash::size()) {
          lt::sha1_hash sum(reinterpret_cast<const char *>(digest));
          boost::asio::post(ioc_,
                            [hd = std::move(handler), piece, sum] { hd(piece, sum, lt::storage_error()); });
          return;
        }
      }
    }
    inner_->async_hash(storage, piece, v2, flags, std::move(handler));
  }

  void async_hash2(lt::storage_index_t storage, lt::piece_index_t piece, int offset,
                   lt::disk_job_flags_t flags,
                   std::function<void(lt::piece_index_t, const lt::sha256_hash &, const lt::storage_error &)>
                       handler) override {
    inner_->async_hash2(storage, piece, offset, flags, std::move(handler));
  }

  void async_move_storage(
      lt::storage_index_t storage, std::string p, lt::move_flags_t flags,
      std::function<void(lt::status_t, const std::string &, const lt::storage_error &)> handler) override {
    leave_to_plain(storage);
    inner_->async_move_storage(storage, std::move(p), flags, std::move(handler));
  }

  void async_release_files(lt::storage_index_t storage, std::function<void()> handler) override {
    close_files(storage);
    inner_->async_release_files(storage, std::move(handler));
  }

  void async_check_files(lt::storage_index_t storage, const lt::add_torrent_params *resume_data,
                         lt::aux::vector<std::string, lt::file_index_t> links,
                         std::function<void(lt::status_t, const lt::storage_error &)> handler) override {
    close_files(storage, true);
    inner_->async_check_files(storage, resume_data, std::move(links), std::move(handler));
  }

  void async_stop_torrent(lt::storage_index_t storage, std::function<void()> handler) override {
    close_files(storage, true);
    inner_->async_stop_torrent(storage, std::move(handler));
  }

  void async_rename_file(lt::storage_index_t storage, lt::file_index_t index, std::string name,
                         std::function<void(const std::string &, lt::file_index_t, const lt::storage_error &)>
                             handler) override {
    leave_to_plain(storage);
    inner_->async_rename_file(storage, index, std::move(name), std::move(handler));
  }

  void async_delete_files(lt::storage_index_t storage, lt::remove_flags_t options,
                          std::function<void(const lt::storage_error &)> handler) override {
    close_files(storage, true);
    inner_->async_delete_files(storage, options, std::move(handler));
  }

  void async_set_file_priority(lt::storage_index_t storage,
                               lt::aux::vector<lt::download_priority_t, lt::file_index_t> prio,
                               std::function<void(const lt::storage_error &,
                                                  lt::aux::vector<lt::download_priority_t, lt::file_index_t>)>
                                   handler) override {
    for (const auto p : prio)
      if (p == lt::dont_download)
        leave_to_plain(storage);
    inner_->async_set_file_priority(storage, std::move(prio), std::move(handler));
  }

  void async_clear_piece(lt::storage_index_t storage, lt::piece_index_t index,
                         std::function<void(lt::piece_index_t)> handler) override {
    if (Storage *s = at(storage))
      if (auto it = s->hashing.find(static_cast<int>(index)); it != s->hashing.end())
        s->forget_piece(it);
    inner_->async_clear_piece(storage, index, std::move(handler));
  }

  void update_stats_counters(lt::counters &c) const override { inner_->update_stats_counters(c); }

  std::vector<lt::open_file_state> get_status(lt::storage_index_t storage) const override {
    return inner_->get_status(storage);
  }

  void abort(bool wait) override {
    for (auto &s : storages_)
      if (s)
        s->close_files();
    inner_->abort(wait);
  }

  void submit_jobs() override { inner_->submit_jobs(); }

  void settings_updated() override { inner_->settings_updated(); }

private:
  Storage *at(lt::storage_index_t idx) {
    const size_t i = static_cast<size_t>(static_cast<int>(idx));
    return i < storages_.size() ? storages_[i].get() : nullptr;
  }

  // Closes the torrent's files; with `forget` the pieces followed so far are checked by reading them back.
  void close_files(lt::storage_index_t idx, bool forget = false) {
    if (Storage *s = at(idx)) {
      s->close_files();
      if (forget)
        s->forget_pieces();
    }
  }

  void leave_to_plain(lt::storage_index_t idx) {
    if (Storage *s = at(idx)) {
      s->close_files();
      s->forget_pieces();
      s->direct = false;
    }
  }

  // The descriptor of one of the torrent's files, opened (and created, with its folders) when needed.
  int file(Storage &s, lt::file_index_t f, lt::storage_error &error) {
    const int key = static_cast<int>(f);
    if (auto it = s.open.find(key); it != s.open.end())
      return it->second;
    if (s.open.size() >= max_open_files)
      s.close_files();
    const std::string path = s.files->file_path(f, s.save_path);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ENOENT) {
      std::error_code ec;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
      if (ec) {
        error = os_error(ec.value(), f, lt::operation_t::mkdir);
        return -1;
      }
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    }
    if (fd < 0) {
      error = os_error(errno, f, lt::operation_t::file_open);
      return -1;
    }
    s.open.emplace(key, fd);
    return fd;
  }

  lt::storage_error write(Storage &s, const lt::peer_request &r, const char *buf) {
    lt::storage_error error;
    for (const lt::file_slice &slice : s.files->map_block(r.piece, r.start, r.length)) {
      const char *data = buf;
      buf += slice.size;
      if (s.files->pad_file_at(slice.file_index))
        continue; // pad files hold zeros and are never written
      const int fd = file(s, slice.file_index, error);
      if (fd < 0)
        return error;
      int64_t done = 0;
      while (done < slice.size) {
        const ssize_t n =
            ::pwrite(fd, data + done, static_cast<size_t>(slice.size - done), slice.offset + done);
        if (n < 0 && errno == EINTR)
          continue;
        if (n <= 0)
          return os_error(n < 0 ? errno : ENOSPC, slice.file_index, lt::operation_t::file_write);
        done += n;
      }
    }
    return error;
  }

  // Follows the piece's SHA-1 over the blocks written.
  void note_block(Storage &s, const lt::peer_request &r, const char *buf, bool written) {
    const int piece = static_cast<int>(r.piece);
    auto it = s.hashing.find(piece);
    // The first block again, after it was hashed: the piece is being downloaded anew.
    const bool again =
        it != s.hashing.end() && written && r.start == 0 && (it->second->next > 0 || it->second->lost);
    if (it == s.hashing.end() || again) {
      if (it == s.hashing.end() && s.hashing.size() >= max_followed_pieces)
        return;
      if (it != s.hashing.end())
        s.forget_piece(it);
      it = s.hashing.emplace(piece, std::make_unique<PieceSha1>()).first;
    }
    PieceSha1 &h = *it->second;
    const size_t before = h.ahead_bytes;
    if (written)
      h.take(r.start, buf, r.length);
    else
      h.lose();
    s.ahead_total = s.ahead_total - before + h.ahead_bytes;
    if (s.ahead_total > max_ahead_total) {
      s.ahead_total -= h.ahead_bytes;
      h.lose();
    }
  }

  lt::io_context &ioc_;
  std::unique_ptr<lt::disk_interface> inner_;
  std::vector<std::unique_ptr<Storage>> storages_; // by the plain back end's storage index
};

} // namespace

std::unique_ptr<lt::disk_interface>
torrent_disk_io(lt::io_context &ioc, const lt::settings_interface &settings, lt::counters &counters) {
  return std::make_unique<TorrentDiskIo>(ioc, settings, counters);
}

} // namespace yorv::engine
