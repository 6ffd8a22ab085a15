/*
 * Declares the operations on single downloads, picked by id, and the two that go over the whole
 * list. Those taking an EngineHandle dispatch the queue at their end, the rest do not.
 */
#pragma once
// Pausing, resuming, restarting and editing downloads.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "manager.h"

namespace yorv::engine {

// Unset fields differ in meaning: without `url` the address stays, but a missing or blank referer,
// description or login user name clears the stored value.
struct DownloadEdit {
  std::optional<std::string> url;
  std::optional<std::string> referer;
  std::optional<std::string> description;
  std::optional<std::pair<std::string, std::string>> login;
};
void pause_download(Engine &engine, uint64_t id);
void resume_download(const EngineHandle &engine, uint64_t id);
void restart_download(const EngineHandle &engine, uint64_t id);
void refresh_download_address(Engine &engine, uint64_t id, const std::string &url,
                              std::optional<RequestHeaders> headers);
Status change_download_url(Engine &engine, uint64_t id, const DownloadEdit &edit);
void set_on_complete_action(Engine &engine, uint64_t id, AfterDoneAction action);
void set_download_speed_limit(Engine &engine, uint64_t id, bool on, uint64_t kb);
void pause_all(Engine &engine);
void resume_all(const EngineHandle &engine);

} // namespace yorv::engine
