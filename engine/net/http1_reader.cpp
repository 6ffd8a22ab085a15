/*
 * Turns the raw bytes of one response into a parsed head and body pieces, as a state machine that
 * can run out of input at any byte and go on later. run() moves at_ over buffer_, state by state,
 * until it needs more bytes, a handler pauses or stops it, or the response ends or fails.
 * parse_head fills head_, whose framing headers choose the body state, and deliver hands out body
 * bytes and counts them off. An object serves a single response, since nothing puts it back in its
 * first state.
 */
#include "http1_reader.h"

#include "text_util.h"

namespace yorv::engine {
namespace {

// Also drops a CR at the end. The result is a view into the caller's bytes and must not outlive
// them.
std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::optional<std::uint64_t> parse_hex(std::string_view s) {
  // Sixteen hex digits fill 64 bits exactly, so v cannot overflow below. Leading zeros count
  // towards the limit.
  if (s.empty() || s.size() > 16)
    return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (d < 0)
      return std::nullopt;
    // For "1aF", v goes 1, then 1 * 16 + 10 = 26, then 26 * 16 + 15 = 431.
    v = v * 16 + static_cast<std::uint64_t>(d);
  }
  return v;
}

constexpr std::size_t max_line_bytes = 16 * 1024;

} // namespace

Http1Reader::Outcome Http1Reader::fail(std::string message, int code) {
  error_ = Error(std::move(message), ErrorKind::Network, code);
  return Outcome::Failed;
}

// Takes the head without its closing blank line. Only a bad or absent status line makes it fail; a
// header line without a colon is dropped, and the rest still counts.
bool Http1Reader::parse_head(std::string_view text) {
  head_ = HttpResponseHead{};
  bool first = true;
  bool skipping = false; // the header being continued was dropped
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (first) {
      first = false;
      if (line.substr(0, 5) != "HTTP/")
        return false;
      const std::size_t sp = line.find(' ');
      if (sp == std::string_view::npos)
        return false;
      // In "HTTP/1.1 200 OK" the first space is at index 8, so the three characters from index 9
      // give 200.
      const auto code = parse_u64(line.substr(sp + 1, 3));
      if (!code || *code < 100 || *code > 999)
        return false;
      head_.status = static_cast<long>(*code);
      continue;
    }
    if (line.empty())
      continue;
    // A line that starts with a space or tab continues the header before it: "A: b" followed by "
    // c" gives "b c". If that header was dropped, its continuation goes too, or it would be glued
    // to an earlier one.
    if (line.front() == ' ' || line.front() == '\t') {
      if (!skipping && !head_.headers.empty() && line.find('\0') == std::string_view::npos) {
        head_.headers.back().second += ' ';
        head_.headers.back().second += trim_ows(line);
      }
      continue;
    }
    // A header holding a NUL byte counts as absent.
    skipping = line.find('\0') != std::string_view::npos;
    const std::size_t colon = line.find(':');
    if (skipping || colon == std::string_view::npos) {
      skipping = true;
      continue;
    }
    head_.headers.emplace_back(std::string(trim_ows(line.substr(0, colon))),
                               std::string(trim_ows(line.substr(colon + 1))));
  }
  return !first;
}

// The position moves only on Continue. After a pause at_ and left_ are unchanged, so the next
// run() offers the same bytes again. CloseBody has no announced length, so there left_ is not
// counted down.
Http1Reader::Outcome Http1Reader::deliver(std::size_t n,
                                          const std::function<BodyStep(std::string_view)> &on_body) {
  const BodyStep step = on_body ? on_body(std::string_view(buffer_).substr(at_, n)) : BodyStep::go();
  switch (step.kind) {
  case BodyStep::Kind::Continue:
    at_ += n;
    if (state_ != State::CloseBody)
      left_ -= n;
    return Outcome::More;
  case BodyStep::Kind::Pause:
    pause_ = step.pause;
    return Outcome::Paused;
  case BodyStep::Kind::Stop:
    return Outcome::Stopped;
  }
  return Outcome::More;
}

Http1Reader::Outcome Http1Reader::run(const std::function<bool(const HttpResponseHead &)> &on_head,
                                      const std::function<BodyStep(std::string_view)> &on_body) {
  // Handled bytes are erased once they make up at least half of the buffer, so no more bytes are
  // moved than dropped. With 10 of 16 handled, 6 move to the front.
  if (at_ > 0 && at_ * 2 >= buffer_.size()) {
    buffer_.erase(0, at_);
    at_ = 0;
  }
  for (;;) {
    const std::string_view avail = std::string_view(buffer_).substr(at_);
    switch (state_) {
    case State::Head: {
      std::size_t end = avail.find("\r\n\r\n");
      std::size_t skip = 4;
      // Bare LF line ends are accepted too. npos is the largest value, so the comparison picks
      // whichever blank line comes first, even if only one kind was found.
      if (const std::size_t lf = avail.find("\n\n"); lf != std::string_view::npos && lf < end) {
        end = lf;
        skip = 2;
      }
      if (end == std::string_view::npos) {
        if (avail.size() > max_head_bytes)
          return fail("the server's response head is too large");
        if (closed_)
          return avail.empty() ? fail("the server sent no response") : fail("connection closed early");
        return Outcome::More;
      }
      if (!parse_head(avail.substr(0, end)))
        return fail("the server sent an invalid response head");
      at_ += end + skip;
      if (head_.status >= 100 && head_.status < 200)
        continue; // interim answer: the final head follows
      const auto te = head_.header("Transfer-Encoding");
      const bool chunked = te && ascii_lower(*te).find("chunked") != std::string::npos;
      std::optional<std::uint64_t> length;
      // Chunked framing wins over Content-Length, which is then not read. With neither a chunked
      // coding nor a usable length, the body runs until the connection closes.
      if (!chunked)
        if (const auto cl = head_.header("Content-Length"))
          length = parse_u64(trim_ows(*cl));
      head_.exact_length = length;
      if (head_.status == 204 || head_.status == 304)
        state_ = State::Done;
      else if (chunked)
        state_ = State::ChunkSize;
      else if (length)
        state_ = *length == 0 ? State::Done : State::LengthBody;
      else
        state_ = State::CloseBody;
      left_ = length.value_or(0);
      // state_ is already past Head here, so head_done() is true while the handler runs.
      if (on_head && !on_head(head_))
        return Outcome::Stopped;
      continue;
    }
    case State::LengthBody:
    case State::ChunkData: {
      // Tested before the input, so a body whose last byte has been delivered ends without waiting
      // for more.
      if (left_ == 0) {
        state_ = state_ == State::LengthBody ? State::Done : State::ChunkEnd;
        continue;
      }
      // With 10 bytes left and 4 arrived, n is 4 and deliver leaves 6 to come.
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, avail.size()));
      if (n == 0) {
        if (closed_)
          return fail("connection closed early", partial_body_code);
        return Outcome::More;
      }
      if (const Outcome o = deliver(n, on_body); o != Outcome::More)
        return o;
      continue;
    }
    case State::CloseBody:
      if (avail.empty()) {
        if (closed_) {
          state_ = State::Done;
          continue;
        }
        return Outcome::More;
      }
      if (const Outcome o = deliver(avail.size(), on_body); o != Outcome::More)
        return o;
      continue;
    case State::ChunkSize:
    case State::ChunkEnd:
    case State::Trailers: {
      const std::size_t nl = avail.find('\n');
      if (nl == std::string_view::npos) {
        if (avail.size() > max_line_bytes)
          return fail("the server sent an invalid chunk");
        // Trailers follow the zero-size chunk, so the body is complete by then and a close counts
        // as the end. Before that, a close means the body was cut short.
        if (closed_)
          return state_ == State::Trailers ? (state_ = State::Done, Outcome::Ended)
                                           : fail("connection closed early", partial_body_code);
        return Outcome::More;
      }
      std::string_view line = avail.substr(0, nl);
      if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
      at_ += nl + 1;
      // Chunk data is followed by an empty line; anything else there means the announced size did
      // not match.
      if (state_ == State::ChunkEnd) {
        if (!line.empty())
          return fail("the server sent an invalid chunk");
        state_ = State::ChunkSize;
      } else if (state_ == State::ChunkSize) {
        // An extension after ';' is ignored: "1a;x=1" gives 26. Size 0 marks the last chunk.
        const auto size = parse_hex(trim_ows(line.substr(0, line.find(';'))));
        if (!size)
          return fail("the server sent an invalid chunk");
        left_ = *size;
        state_ = *size == 0 ? State::Trailers : State::ChunkData;
      } else if (line.empty()) {
        state_ = State::Done;
      }
      continue;
    }
    case State::Done:
      return Outcome::Ended;
    }
  }
}

} // namespace yorv::engine
