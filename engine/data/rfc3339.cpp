/*
 * Turns RFC 3339 text into instants and back, holding what it reads inside timestamp_min to
 * timestamp_max. Reading walks a cursor through the text field by field, counts whole seconds with
 * the offset taken off, compares them with the range and only then goes to nanoseconds. The strict
 * reader is the clamping one with its flag turned into an error. Writing splits the instant into
 * calendar fields by integer arithmetic and prints those.
 */
#include "rfc3339.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#include <date/date.h>

#include "text_util.h"

namespace yorv::engine {

namespace {
// A reading position that moves only on success: a failed `digits` or `take` leaves `i` where it
// was, so alternatives can be tried one after another at the same place.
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

constexpr std::int64_t ns_per_second = 1000000000;
constexpr std::int64_t seconds_per_day = 86400;

// The range in whole seconds; every instant of a second in range is in range too.
constexpr std::int64_t min_seconds =
    std::chrono::floor<std::chrono::seconds>(timestamp_min).time_since_epoch().count();
constexpr std::int64_t max_seconds =
    std::chrono::floor<std::chrono::seconds>(timestamp_max).time_since_epoch().count();

} // namespace

std::optional<JsonTimestamp> timestamp_from_unix_seconds(std::int64_t seconds) {
  // Checked before the conversion, which multiplies by 1000000000 and would overflow 64 bits for
  // seconds far outside the range.
  if (seconds < min_seconds || seconds > max_seconds)
    return std::nullopt;
  return JsonTimestamp(std::chrono::seconds(seconds));
}

Result<JsonTimestamp> parse_rfc3339_clamped(std::string_view text, bool &clamped) {
  using namespace std::chrono;
  clamped = false;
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
    // The first digit counts 100000000 ns, the next a tenth of that: ".25" gives 200000000 +
    // 50000000 = 250000000. From the tenth digit on `scale` is 0, so a longer fraction is read to
    // its end but cut off, not rounded.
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
    // `take` has already stepped past the sign, so it is read one place back. "+05:30" then gives
    // 330 and "-08:00" gives -480.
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
  // The instant in whole seconds first (years 0 to 9999 fit easily), so that one outside the range is
  // found before anything could overflow.
  const std::int64_t day = date::sys_days(ymd).time_since_epoch().count();
  // Local time minus its offset is UTC: 1970-01-01T02:00:00+02:00 gives 0 + 7200 - 7200 = 0.
  const std::int64_t secs = day * seconds_per_day + *hh * 3600 + *mi * 60 + *ss - offset_min * 60;
  if (secs < min_seconds || secs > max_seconds) {
    clamped = true;
    return secs < min_seconds ? timestamp_min : timestamp_max;
  }
  // The fraction can't leave the range: with `secs` at max_seconds, the largest one, 999999999,
  // lands exactly on timestamp_max.
  return JsonTimestamp(seconds(secs)) + nanoseconds(frac_ns);
}

Result<JsonTimestamp> parse_rfc3339(std::string_view text) {
  bool clamped = false;
  auto t = parse_rfc3339_clamped(text, clamped);
  if (t && clamped)
    return fail("input is out of range", ErrorKind::Parse, ERANGE);
  return t;
}

UtcFields utc_fields(JsonTimestamp t) {
  // Floor division by hand: converting a time near either end of the type to days and back overflows.
  const std::int64_t ns = t.time_since_epoch().count();
  // Division truncates toward zero, so a negative remainder is raised by one unit and its quotient
  // lowered by one. For -1 ns, `secs` 0 and `frac` -1 become -1 and 999999999; then `day` 0 and
  // `in_day` -1 become -1 and 86399, which is 1969-12-31T23:59:59.999999999.
  std::int64_t secs = ns / ns_per_second;
  std::int64_t frac = ns % ns_per_second;
  if (frac < 0) {
    frac += ns_per_second;
    --secs;
  }
  std::int64_t day = secs / seconds_per_day;
  std::int64_t in_day = secs % seconds_per_day;
  if (in_day < 0) {
    in_day += seconds_per_day;
    --day;
  }
  const date::year_month_day ymd{date::sys_days(date::days(day))};
  return {static_cast<int>(ymd.year()),
          static_cast<unsigned>(ymd.month()),
          static_cast<unsigned>(ymd.day()),
          static_cast<unsigned>(in_day / 3600),
          static_cast<unsigned>(in_day / 60 % 60),
          static_cast<unsigned>(in_day % 60),
          static_cast<std::uint32_t>(frac)};
}

std::string format_rfc3339(JsonTimestamp t) {
  const UtcFields f = utc_fields(t);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02u:%02u:%02u", f.year, f.month, f.day, f.hour,
                        f.minute, f.second);
  std::string out(buf, static_cast<std::size_t>(n));
  const std::uint32_t frac = f.nanosecond;
  if (frac != 0) {
    char fb[16];
    // Padded to nine digits first, so that cutting the end keeps the leading zeros: 5000000
    // becomes "005000000" and then "005", 1500000 becomes "001500", and 1500 keeps all nine
    // digits.
    std::snprintf(fb, sizeof fb, "%09u", static_cast<unsigned>(frac));
    std::string fs(fb);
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
