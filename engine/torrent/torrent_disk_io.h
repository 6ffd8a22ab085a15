// The disk back end of the torrent session (for torrent_session.cpp only: this header includes the library).
//
// The library's plain back end opens and closes the file for every 16 KiB block it writes and reads every
// piece back from disk to check it. This one keeps the files it writes open, writes each block with one
// pwrite and checks a v1 piece with the SHA-1 taken of its blocks as they were written, when they were
// written in order from its first byte to its last. Everything else (reads for peers, checks of files
// present, pieces that came out of order, partial files, moves, renames) goes to the library's plain back
// end.
#pragma once

#include <memory>

#include <libtorrent/disk_interface.hpp>
#include <libtorrent/io_context.hpp>
#include <libtorrent/performance_counters.hpp>
#include <libtorrent/settings_pack.hpp>

namespace yorv::engine {

std::unique_ptr<lt::disk_interface>
torrent_disk_io(lt::io_context &ioc, const lt::settings_interface &settings, lt::counters &counters);

} // namespace yorv::engine
