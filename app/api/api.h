#pragma once
// The local HTTP API on 127.0.0.1: its own thread ("oxel-api") and event loop. The server library
// stays inside api.cpp; nothing of it shows here.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "api_request.h"
#include "channel.h"
#include "error.h"

namespace yorv::app {

using ApiChannel = Channel<ApiUiRequest>;

struct ApiHooks {
  std::shared_ptr<ApiChannel> sender;       // requests for the UI thread
  std::function<std::string()> config_json; // the "/config" reply, built anew per request
};

struct ApiServerOptions {
  // A connection that is idle, or slow to send a request head or body, is dropped after this.
  std::chrono::milliseconds idle_timeout{10000};
  // Open connections at most; a new one beyond them drops the connection idle the longest (or, with
  // none idle, the oldest). 0: a quarter of the open-file limit, between 16 and 1024.
  std::size_t max_connections = 0;
};

// The connection cap that `max_connections` 0 stands for, from the process's open-file limit.
std::size_t default_api_connection_cap();

class ApiServer {
public:
  // Binds 127.0.0.1 at `port` (0 picks a free one, for tests).
  static engine::Result<std::unique_ptr<ApiServer>> bind(std::uint16_t port, ApiServerOptions options = {});

  ApiServer(const ApiServer &) = delete;
  ApiServer &operator=(const ApiServer &) = delete;
  ~ApiServer(); // stops serving and joins the thread

  std::uint16_t port() const;

  // Starts the API thread; requests are answered from then on.
  void start(ApiHooks hooks);

  // Replaces the "/resolve" and "/youtube" reply (the video downloader's page read); call before start().
  // It runs off the API thread.
  void set_resolve(std::function<std::string(const ResolveRequest &)> resolve);

private:
  struct Impl;
  explicit ApiServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

} // namespace yorv::app
