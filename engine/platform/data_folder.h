#pragma once
// The user's home and the per-user data folder, with the move from the older folder.

#include <filesystem>
#include <optional>

#include "error.h"

namespace yorv::engine {

// The user's home folder: $HOME when absolute, else the password database; none when neither gives one.
std::optional<std::filesystem::path> user_home();

// $XDG_DATA_HOME (else ~/.local/share)/Oxel/OxelDownload/data, or the relative "oxel-data" when no home is
// known. While it does not exist yet and the older Tovimar/Tovimar/data folder does, it is created (0700)
// and settings.json and downloads.json are copied over. Never fails.
std::filesystem::path data_folder();

// Creates `dir` with every missing parent, each new folder with mode 0700.
Status create_private_directories(const std::filesystem::path &dir);

} // namespace yorv::engine
