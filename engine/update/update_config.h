#pragma once
// What one self-update works with: the owner's keys, the update site, the system the releases must be for,
// the update folder, the running version, the program's folder and the HTTP client. The program's values
// come from the build; tests give their own.

#include <filesystem>
#include <optional>
#include <string>

#include "http_client.h"
#include "signed_file.h"

namespace yorv::engine {

struct UpdateConfig {
  OwnerKeys keys;
  std::string host;             // the update site's host name; empty: this build has none
  std::string platform;         // the "platform" a release must name to be installed here
  std::filesystem::path folder; // "update" in the data folder
  std::string running_version;
  // The running program's folder: the installed-copy marker and the installer's target folder.
  std::optional<std::filesystem::path> program_folder;
  SharedHttpClient client;
  HttpTimeouts timeouts{};
};

// The update folder of a data folder.
std::filesystem::path update_folder_of(const std::filesystem::path &data_folder);

// The folder of the running executable, when it can be found.
std::optional<std::filesystem::path> running_program_folder();

// The program's own configuration: the built-in keys, site and platform, the running version.
UpdateConfig builtin_update_config(const std::filesystem::path &data_folder, SharedHttpClient client);

} // namespace yorv::engine
