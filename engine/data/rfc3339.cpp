#include "rfc3339.h"

#include <optional>

#include <date/date.h>

#include "text_util.h"

namespace yorv::engine {

namespace {
struct Cursor {
  std::string_view s;
  std::size_t i = 0;
  bool done() const { return i >= s.size(); }
  // Exactly n digits.
  std::optional<int> digits(std::size_t n) {
    if (i + n > s.size())
      return std::nullopt;
    int v = 0;
    for (std::size_t k = 0; k < n; ++k) {
      char c = s[i + k];
      if (c < '0' || c > '9')
        return std::nullopt;
      v = v * 10 + (c - '0');
    }
    i += n;
    return v;
  }
  bool take(char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
};

} // namespace

Result<JsonTimestamp> parse_rfc3339(std::string_view text) {
  using namespace std::chrono;
  Cursor c{text};
  auto bad = [&]() -> Result<JsonTimestamp> {
    return fail(c.done() ? "premature end of input" : "input contains invalid characters", ErrorKind::Parse);
  };
  auto y = c.digits(4);
  if (!y || !c.take('-'))
    return bad();
  auto mo = c.digits(2);
  if (!mo || !c.take('-'))
    return bad();
  auto d = c.digits(2);
  if (!d)
    return bad();
  if (!(c.take('T') || c.take('t') || c.take(' ')))
    return bad();
  auto hh = c.digits(2);
  if (!hh || !c.take(':'))
    return bad();
  auto mi = c.digits(2);
  if (!mi || !c.take(':'))
    return bad();
  auto ss = c.digits(2);
  if (!ss)
    return bad();
  std::int64_t frac_ns = 0;
  if (c.take('.')) {
    std::size_t start = c.i;
    std::int64_t scale = 100000000;
    while (!c.done() && c.s[c.i] >= '0' && c.s[c.i] <= '9') {
      frac_ns += (c.s[c.i] - '0') * scale;
      scale /= 10;
      ++c.i;
    }
    if (c.i == start)
      return bad();
  }
  int offset_min = 0;
  std::string_view rest = text.substr(c.i);
  if (rest == "Z" || rest == "z" || ascii_iequal(rest, "UTC")) {
    c.i = text.size();
  } else if (c.take('+') || c.take('-')) {
    bool neg = text[c.i - 1] == '-';
    auto oh = c.digits(2);
    if (!oh || !c.take(':'))
      return bad();
    auto om = c.digits(2);
    if (!om)
      return bad();
    if (*oh > 23 || *om > 59)
      return fail("input is out of range", ErrorKind::Parse);
    offset_min = (*oh * 60 + *om) * (neg ? -1 : 1);
  } else {
    return bad();
  }
  if (!c.done())
    return fail("trailing input", ErrorKind::Parse);
  date::year_month_day ymd{date::year(*y), date::month(static_cast<unsigned>(*mo)),
                           date::day(static_cast<unsigned>(*d))};
  if (!ymd.ok() || *hh > 23 || *mi > 59 || *ss > 60)
    return fail("input is out of range", ErrorKind::Parse);
  // Instants must fit 64-bit nanoseconds.
  if (*y < 1678 || *y > 2261)
    return fail("input is out of range", ErrorKind::Parse);
  date::sys_days day = ymd;
  auto t = time_point_cast<nanoseconds>(day) + hours(*hh) + minutes(*mi) + seconds(*ss) +
           nanoseconds(frac_ns) - minutes(offset_min);
  return t;
}

std::string format_rfc3339(JsonTimestamp t) {
  using namespace std::chrono;
  auto day = date::floor<date::days>(t);
  date::year_month_day ymd{day};
  auto rem = t - day;
  auto ns = rem.count();
  std::int64_t secs = ns / 1000000000;
  std::int64_t frac = ns % 1000000000;
  char buf[64];
  int y = static_cast<int>(ymd.year());
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld", y,
                        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                        static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                        static_cast<long long>(secs % 60));
  std::string out(buf, static_cast<std::size_t>(n));
  if (frac != 0) {
    char f[16];
    std::snprintf(f, sizeof f, "%09lld", static_cast<long long>(frac));
    std::string fs(f);
    if (frac % 1000000 == 0)
      fs.resize(3);
    else if (frac % 1000 == 0)
      fs.resize(6);
    out += "." + fs;
  }
  out += "Z";
  return out;
}

} // namespace yorv::engine
