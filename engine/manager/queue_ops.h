/*
 * Declares the engine's calls on queues, which name queues and downloads by 64-bit ids. Only
 * adding, updating and deleting a queue hand an error back; starting, stopping and moving return
 * void, so their callers get no sign of failure.
 */
#pragma once
// Queues: starting and stopping them, their downloads and order, and their definitions.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "manager.h"

namespace yorv::engine {

void start_queue(const EngineHandle &engine, uint64_t queue);
void stop_queue(const EngineHandle &engine, uint64_t queue);
bool queue_has_work(Engine &engine, uint64_t queue);
std::vector<DownloadView> list_queue_views(Engine &engine, uint64_t queue);
void move_in_queue(Engine &engine, uint64_t id, int step);
// An empty `queue` is distinct from the id 0.
void set_download_queue(const EngineHandle &engine, uint64_t id, std::optional<uint64_t> queue);
Result<uint64_t> add_queue(const EngineHandle &engine, const std::string &name, uint32_t parallel,
                           std::optional<std::filesystem::path> folder);
Status update_queue(const EngineHandle &engine, const QueueDef &def);
Status delete_queue(const EngineHandle &engine, uint64_t queue);
// Test the optional before reading the pair: an empty result differs from a pair of zeros.
std::optional<std::pair<unsigned, unsigned>> parse_hhmm(std::string_view text);

} // namespace yorv::engine
