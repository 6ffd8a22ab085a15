#pragma once
// The order of the writes around a move or rename of a download's files: the moves file names the move before
// any file goes, the list that names the new place is saved at once after, and a start finishes or undoes a
// move that a crash cut short.

#include <filesystem>

#include "engine_state.h"

namespace yorv::engine {

// The download as the list on disk holds it, once that list names its files where the table does (saved
// first when the table changed since the last save that landed): a move noted with it as the old place is
// undone at the next start when a crash or a failed save follows the move. A list the disk refused is the
// failure, and nothing may move then. State mutex not held.
Result<DownloadRecord> list_naming_files(Engine &engine, uint64_t id);
// Whether two records of a download name the same files.
bool names_same_files(const DownloadRecord &a, const DownloadRecord &b);
// Notes the move of `before`'s files to the places `after` names and writes the moves file, before any file
// moves (state mutex held).
Status note_move(Engine &engine, const DownloadRecord &before, const DownloadRecord &after);
// A move that did not happen (nothing moved, or all put back) leaves the moves file (state mutex held).
void drop_move(Engine &engine, uint64_t id);
// The source a copy to another file system left, deleted once the list names the new place (state mutex
// held).
void note_left_source(Engine &engine, uint64_t id, const std::filesystem::path &source);
// Saves the list at once (it names the download's new place); then the sources its copies left go and the
// move leaves the moves file. A failed save leaves them to the next start. State mutex not held.
Status save_moved(Engine &engine, uint64_t id);
// A move whose list save failed is saved and settled before the download moves again (state mutex not held).
Status settle_earlier_move(Engine &engine, uint64_t id);
// At start, before anything runs: each move the moves file names is finished when the list names its new
// place (the sources a copy left go) and undone otherwise (renamed files go back, copies cut short go).
void resume_moves(Engine &engine);

// Renames `from` to `to`, never replacing a file; across file systems copies it (a folder recursively, links
// as links) and flushes the copy, keeping the source (`copied` is then set). A failed copy leaves nothing.
Status place_path(const std::filesystem::path &from, const std::filesystem::path &to, bool &copied);

} // namespace yorv::engine
