/*
 * Pins the exact wording of the engine's error messages: a table pairs errors built by their
 * factory functions with the full text expected, and one loop compares them.
 */
#include "engine_errors.h"

#include <gtest/gtest.h>

using namespace yorv::engine;

TEST(EngineErrors, TextsTable) {
  struct Case {
    Error error;
    const char *text;
  };
  // Arguments must appear in the text unchanged: "boom" gives "worker crashed: boom". The
  // damaged-primary case passes the name it is preserved under, ending in .corrupt.
  const Case cases[] = {
      {response_header_timeout_error(), "timed out waiting for response headers"},
      {worker_crashed_error("boom"), "worker crashed: boom"},
      {torrent_file_read_error("/t/a.torrent", "No such file or directory"),
       "Cannot read torrent file '/t/a.torrent': No such file or directory"},
      {torrent_session_error("port in use"), "Could not start the torrent session: port in use"},
      {checksum_open_error("/d/f", "Permission denied"),
       "could not open /d/f to verify its checksum: Permission denied"},
      {checksum_read_error("/d/f", "Input/output error"),
       "could not read /d/f to verify its checksum: Input/output error"},
      {store_read_error("/d/downloads.json", "Permission denied"),
       "could not read /d/downloads.json: Permission denied"},
      {preserve_damaged_primary_error("/d/downloads.json.corrupt", "No space left on device"),
       "could not preserve the damaged primary as /d/downloads.json.corrupt: No space left on device"},
  };
  for (const auto &c : cases) {
    // A mismatch does not end the loop, so one run shows all wrong texts.
    EXPECT_EQ(c.error.message, c.text);
    // These are real failures and must not pass for a cancellation.
    EXPECT_FALSE(c.error.cancelled());
  }
}
