/*
 * Feeds raw HTTP/1 response bytes to the reader and checks the head, the body and the way each
 * read finishes. A helper drives the loop of feeding bytes and running the reader until the
 * outcome is no longer More, and gathers what the callbacks deliver into one record. The table
 * sends its responses through that helper twice, whole and byte by byte, and expects equal
 * results. Pausing, stopping and the head size limit are tested on the reader directly.
 */
#include "http1_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace yorv::engine {
namespace {

using Outcome = Http1Reader::Outcome;

// The defaults are also the expected values when no head arrives: status 0, no headers, no length.
// Starting at More matters for a read without pieces, which must still reach the close step.
struct Read {
  Outcome outcome = Outcome::More;
  long status = 0;
  std::vector<HeaderPair> headers;
  std::optional<std::uint64_t> exact_length;
  std::string body;
  std::string error;
};

// Feeds the pieces one by one (each also byte by byte when `trickle`), then the end of the connection.
Read read_all(const std::vector<std::string> &pieces, bool close, bool trickle) {
  Http1Reader r;
  Read out;
  // Returning true lets the reader go on to the body; false would end the run as Stopped. Interim
  // answers such as 100 must not reach this callback, or their headers could show up in the
  // record.
  auto on_head = [&](const HttpResponseHead &h) {
    out.status = h.status;
    out.headers = h.headers;
    out.exact_length = h.exact_length;
    return true;
  };
  auto on_body = [&](std::string_view piece) {
    // Appends, because a body may arrive in many pieces: byte by byte, "hello" cannot come in one.
    out.body += piece;
    return BodyStep::go();
  };
  for (const auto &p : pieces) {
    // An empty piece gives a step of 0, but the loop below then ends before its first pass, so it
    // cannot spin.
    const size_t step = trickle ? 1 : p.size();
    for (size_t i = 0; i < p.size(); i += step) {
      r.feed(std::string_view(p).substr(i, step));
      out.outcome = r.run(on_head, on_body);
      // This leaves only the inner loop; the same test after it stops the remaining pieces from
      // being fed to a reader that has finished.
      if (out.outcome != Outcome::More)
        break;
    }
    if (out.outcome != Outcome::More)
      break;
  }
  // The end of the connection is reported only while the reader still waits. It completes a body
  // without a length, but turns an unfinished chunked or counted body into a failure.
  if (close && out.outcome == Outcome::More) {
    r.close();
    out.outcome = r.run(on_head, on_body);
  }
  if (out.outcome == Outcome::Failed)
    out.error = r.error().message;
  return out;
}

TEST(Http1Reader, Responses) {
  // The explicit lengths, 13 here and 12 below, keep the bytes after the NUL; a plain literal
  // would stop there. They must be recounted whenever the text changes.
  const std::string nul_value = std::string("X-Note: a\0b\r\n", 13);
  const std::string nul_name = std::string("X-N\0te: ab\r\n", 12);
  // In the chunked row the sizes are hexadecimal: "3;x=y" announces 3 bytes with an ignored
  // extension, "A" announces 10, and 0 ends the body. The trailer "T: 1" is read but not added to
  // the headers. A folded line joins the value before it with one blank, giving "1 2", and is
  // dropped along with a header that is itself dropped.
  struct C {
    const char *name;
    std::vector<std::string> pieces;
    bool close;
    Outcome outcome;
    long status;
    std::vector<HeaderPair> headers;
    // Absent for a chunked body even if Content-Length is sent, as with the 99 above. For a 304 it
    // is still 7 although no body follows, so it tells what the head declares, not how much was
    // received.
    std::optional<std::uint64_t> exact_length;
    // Bytes that arrived before a failure count too: the cut responses deliver "ab" and "abc"
    // first.
    std::string body;
    const char *error;
  } cases[] = {
      {"length",
       {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nETag: \"x\"\r\n\r\nhello"},
       false,
       Outcome::Ended,
       200,
       {{"Content-Length", "5"}, {"ETag", "\"x\""}},
       5,
       "hello",
       ""},
      {"a NUL byte in a value: the header is absent",
       {"HTTP/1.1 206 Partial\r\n" + nul_value + "Content-Length: 2\r\n\r\nok"},
       false,
       Outcome::Ended,
       206,
       {{"Content-Length", "2"}},
       2,
       "ok",
       ""},
      {"a NUL byte in a name, and its continuation line",
       {"HTTP/1.1 200 OK\r\n" + nul_name + " more\r\nA: 1\r\n  2\r\nContent-Length: 0\r\n\r\n"},
       false,
       Outcome::Ended,
       200,
       {{"A", "1 2"}, {"Content-Length", "0"}},
       0,
       "",
       ""},
      {"interim answers are skipped",
       {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early\r\nLink: x\r\n\r\nHTTP/1.1 200 "
        "OK\r\nContent-Length: 1\r\n\r\nz"},
       false,
       Outcome::Ended,
       200,
       {{"Content-Length", "1"}},
       1,
       "z",
       ""},
      {"chunked, with extensions and trailers",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 99\r\n\r\n",
        "3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\nT: 1\r\n\r\n"},
       false,
       Outcome::Ended,
       200,
       {{"Transfer-Encoding", "chunked"}, {"Content-Length", "99"}},
       std::nullopt,
       "abc0123456789",
       ""},
      {"chunked, cut",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab"},
       true,
       Outcome::Failed,
       200,
       {{"Transfer-Encoding", "chunked"}},
       std::nullopt,
       "ab",
       "connection closed early"},
      {"length, cut",
       {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
       true,
       Outcome::Failed,
       200,
       {{"Content-Length", "10"}},
       10,
       "abc",
       "connection closed early"},
      {"up to the end of the connection",
       {"HTTP/1.1 200 OK\r\nX: y\r\n\r\nall", " of it"},
       true,
       Outcome::Ended,
       200,
       {{"X", "y"}},
       std::nullopt,
       "all of it",
       ""},
      {"bare line feeds",
       {"HTTP/1.0 200 OK\nContent-Length: 2\n\nhi"},
       false,
       Outcome::Ended,
       200,
       {{"Content-Length", "2"}},
       2,
       "hi",
       ""},
      {"no status line",
       {"hello\r\n\r\n"},
       false,
       Outcome::Failed,
       0,
       {},
       std::nullopt,
       "",
       "the server sent an invalid response head"},
      {"nothing at all", {}, true, Outcome::Failed, 0, {}, std::nullopt, "", "the server sent no response"},
      {"a bad chunk size",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"},
       false,
       Outcome::Failed,
       200,
       {{"Transfer-Encoding", "chunked"}},
       std::nullopt,
       "",
       "the server sent an invalid chunk"},
      {"no body for 304",
       {"HTTP/1.1 304 Not Modified\r\nContent-Length: 7\r\n\r\n"},
       false,
       Outcome::Ended,
       304,
       {{"Content-Length", "7"}},
       7,
       "",
       ""},
  };
  for (const auto &c : cases) {
    // Single bytes split line ends, chunk sizes and header names at every possible place, so the
    // reader has to keep its state between runs.
    for (bool trickle : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (trickle ? ", byte by byte" : ""));
      const Read r = read_all(c.pieces, c.close, trickle);
      EXPECT_EQ(r.outcome, c.outcome);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.headers, c.headers);
      EXPECT_EQ(r.exact_length, c.exact_length);
      EXPECT_EQ(r.body, c.body);
      EXPECT_EQ(r.error, c.error);
    }
  }
}

TEST(Http1Reader, PausedPiecesComeAgainAndStopEnds) {
  Http1Reader r;
  r.feed("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nabcdef");
  int offers = 0;
  std::string body;
  auto on_body = [&](std::string_view piece) {
    // Refuses the first offer without storing anything, so the text is complete only if the reader
    // offers the same bytes again.
    if (++offers == 1)
      return BodyStep::pause_for(std::chrono::milliseconds(5));
    body += piece;
    return BodyStep::go();
  };
  EXPECT_EQ(r.run(nullptr, on_body), Outcome::Paused);
  EXPECT_EQ(r.pause(), std::chrono::milliseconds(5));
  // Nothing is fed in between: the six bytes must still be held by the reader. The pause length is
  // only reported to the caller, and running again at once is allowed.
  EXPECT_EQ(r.run(nullptr, on_body), Outcome::Ended);
  EXPECT_EQ(body, "abcdef");

  Http1Reader s;
  // Without a length the body would run until the connection closes, so only the callback's stop
  // can end this read.
  s.feed("HTTP/1.1 200 OK\r\n\r\nabc");
  EXPECT_EQ(s.run(nullptr, [](std::string_view) { return BodyStep::stop(); }), Outcome::Stopped);
  Http1Reader t;
  t.feed("HTTP/1.1 200 OK\r\n\r\n");
  // Refusing the head ends the run before any body handling, so no body callback is needed.
  EXPECT_EQ(t.run([](const HttpResponseHead &) { return false; }, nullptr), Outcome::Stopped);
}

TEST(Http1Reader, OversizedHeadFails) {
  Http1Reader r;
  // No blank line ends this head, and the 17 bytes of the status line push it past the limit. The
  // reader must fail here instead of asking for more, or a head without an end would grow its
  // buffer forever.
  r.feed("HTTP/1.1 200 OK\r\n" + std::string(Http1Reader::max_head_bytes, 'x'));
  EXPECT_EQ(r.run(nullptr, nullptr), Outcome::Failed);
  EXPECT_EQ(r.error().message, "the server's response head is too large");
}

} // namespace
} // namespace yorv::engine
