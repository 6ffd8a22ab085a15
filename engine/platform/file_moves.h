#pragma once
// File-system moves and removals that never overwrite an existing file or follow a symbolic link, and path
// comparison.

#include <filesystem>

#include "error.h"

namespace yorv::engine {

bool path_exists(const std::filesystem::path &p);
// The same through links: a folder reached through a link is there, a dangling link is not.
bool exists_through_links(const std::filesystem::path &p);

// Paths compared component by component ("a/b/" equals "a/b", "a/./b" equals "a/b").
bool same_path(const std::filesystem::path &a, const std::filesystem::path &b);

// Renames without replacing an existing target: 0, or the errno (EEXIST when the name is taken). On a file
// system without the no-replace flag a link and an unlink stand in, and without links an empty placeholder
// of our own taken under the new name first.
int rename_no_replace(const std::filesystem::path &from, const std::filesystem::path &to);
// Whether rename_no_replace to `to` takes the name with a placeholder first: on a FUSE file system (FAT and
// exFAT through FUSE), which has neither the flag nor links. A crash between the two steps leaves the
// placeholder, an empty file or folder, under the new name.
bool renames_by_placeholder(const std::filesystem::path &to);
// An empty regular file or an empty folder (not through a link).
bool empty_file_or_folder(const std::filesystem::path &p);

// Renames without ever replacing an existing target (EEXIST fails); across file systems copies and
// then deletes the source. Symbolic links are copied as links, never followed.
Status move_path(const std::filesystem::path &from, const std::filesystem::path &to);
// Copies a file, a link (as a link) or a folder (recursively, links as links) to `to`, which must not exist
// (EEXIST fails), and flushes what it wrote: each file's data, each folder made, and the folders that hold
// `to` on its file system. A failed copy leaves nothing at `to`.
Status copy_path(const std::filesystem::path &from, const std::filesystem::path &to);
// Copies the folder's entries into `to` (made with its parents when missing), links as links, each file and
// folder flushed.
Status copy_dir_recursive(const std::filesystem::path &from, const std::filesystem::path &to);

enum class CopyOf { No, Cut, Whole };
// What `copy` is to `source`: what a copy of it left, cut short or whole, or no copy of it. A copy is a file
// whose bytes are the first ones of the source's, a link the same link, or a folder whose every entry is a
// copy of the source's entry of that name; it holds at least one byte, for an empty file or folder proves
// nothing (anyone may have made it).
CopyOf copy_of(const std::filesystem::path &copy, const std::filesystem::path &source);

// Removes a file or (without following links) a folder; a missing path counts as removed. Refuses a
// path whose last component is empty, "." or "..".
bool remove_path(const std::filesystem::path &p);

} // namespace yorv::engine
