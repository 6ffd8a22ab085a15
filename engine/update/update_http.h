#pragma once
// The self-update's GET requests on the shared HTTP client: the body handed over chunk by chunk to a
// handler that may stop it.

#include <functional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "cancel.h"
#include "http_client.h"
#include "update_error.h"

namespace yorv::engine {

inline constexpr std::string_view update_user_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 "
    "Safari/537.36";

// A chunk handler: nothing to go on, an error to stop the transfer with it.
using UpdateChunkHandler = std::function<std::optional<UpdateError>(std::string_view)>;

// GETs `url` with the User-Agent header only. A transport failure or a status other than 2xx is the
// client's error; a handler's error ends the transfer with that error. `on_start` runs once the response's
// head has been accepted, before the first chunk.
asio::awaitable<UpdateStatus> update_get(SharedHttpClient client, std::string url, HttpTimeouts timeouts,
                                         std::function<std::optional<UpdateError>()> on_start,
                                         UpdateChunkHandler on_chunk, CancelToken token);

} // namespace yorv::engine
