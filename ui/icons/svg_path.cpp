/*
 * Turns SVG path text into a QPainterPath in one pass from left to right. Reader holds the
 * position in the text and takes off one number or flag at a time; parse_svg_path reads a command
 * letter, then repeats that command for as long as numbers follow. It carries the current point,
 * the sub-path start and the last control point from one command to the next, and hands arcs to
 * arc_to, which adds them as cubic curves. The first malformed item ends the parse, and no partial
 * path is returned.
 */
#include "svg_path.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace yorv::ui {
namespace {

// A cursor over text that it does not own, so the text must outlive it. A failed read leaves the
// cursor on the item that did not fit, which is the offset the error message reports.
class Reader {
public:
  explicit Reader(std::string_view d) : d_(d) {}

  // Skips white space first, so after a false result peek() is on a real character; the command
  // loop relies on this.
  bool at_end() {
    skip_space();
    return pos_ >= d_.size();
  }
  size_t pos() const { return pos_; }
  // Gives a null character at the end of the text, which matches no digit, sign, flag or command,
  // so callers need no separate end test.
  char peek() const { return pos_ < d_.size() ? d_[pos_] : '\0'; }
  void advance() { ++pos_; }

  void skip_space() {
    while (pos_ < d_.size() && is_space(d_[pos_]))
      ++pos_;
  }
  void skip_separator() {
    skip_space();
    if (pos_ < d_.size() && d_[pos_] == ',')
      ++pos_;
    skip_space();
  }

  // True when a number starts here (after separators): the implicit repeat of a command.
  bool number_follows() {
    skip_space();
    const char c = peek();
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
  }

  // Reads the longest number and stops where the next begins, so no separator is needed: "4.5-2"
  // gives 4.5 and then -2, and "1.5.5" gives 1.5 and then .5.
  bool number(double &out) {
    skip_space();
    size_t p = pos_;
    if (p < d_.size() && d_[p] == '+')
      ++p; // from_chars takes '-' but not '+'
    const char *first = d_.data() + p;
    const char *last = d_.data() + d_.size();
    auto [ptr, ec] = std::from_chars(first, last, out);
    // A value too large for a double also fails here. pos_ has not moved past the number yet.
    if (ec != std::errc() || ptr == first)
      return false;
    pos_ = static_cast<size_t>(ptr - d_.data());
    skip_separator();
    return true;
  }

  // Arc flags are single characters and may be written without separators ("a1 1 0 01 5 5").
  bool flag(bool &out) {
    // Must not go through number(): in "01" that would read a single 1 and use up both flags.
    skip_space();
    const char c = peek();
    if (c != '0' && c != '1')
      return false;
    out = c == '1';
    ++pos_;
    skip_separator();
    return true;
  }

private:
  static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

  std::string_view d_;
  size_t pos_ = 0;
};

// The signed angle from u to v, between -pi and pi, positive from the x axis towards the y axis.
// The lengths of the vectors do not matter.
double vector_angle(double ux, double uy, double vx, double vy) {
  const double a = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  return a;
}

// Endpoint-parameterised elliptical arc as cubic segments (SVG implementation notes F.6.5 and F.6.6).
void arc_to(QPainterPath &path, QPointF from, double rx, double ry, double x_rotation_deg, bool large_arc,
            bool sweep, QPointF to) {
  if (from == to)
    return;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  // A radius of zero makes the arc a straight line, and returning here keeps the divisions by rx
  // and ry below from dividing by zero.
  if (rx == 0 || ry == 0) {
    path.lineTo(to);
    return;
  }
  const double phi = x_rotation_deg * std::numbers::pi / 180.0;
  const double cos_phi = std::cos(phi);
  const double sin_phi = std::sin(phi);
  // Half the chord, next turned by -phi so that the ellipse axes line up with x and y.
  const double dx = (from.x() - to.x()) / 2;
  const double dy = (from.y() - to.y()) / 2;
  const double x1p = cos_phi * dx + sin_phi * dy;
  const double y1p = -sin_phi * dx + cos_phi * dy;

  // Above 1 the radii are too small to span the two points, so both grow by the same factor until
  // they just reach. The half circles in the icon tables need this: from (8, 1.8) to (7.995, 14.2)
  // is a hair more than twice the radius of 6.2.
  const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  if (lambda > 1) {
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
  const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
  // After the radii were enlarged the quotient is about zero, and rounding can take it below; the
  // clamp keeps sqrt from returning NaN.
  double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
  // Two ellipses fit the points, with centres on opposite sides of the chord, and the flags pick
  // one. For "M8 3 A5 5 0 1 1 7.99 3" both flags are 1, so the sign flips and the centre becomes
  // (7.995, 8), below the start.
  if (large_arc == sweep)
    coef = -coef;
  const double cxp = coef * rx * y1p / ry;
  const double cyp = -coef * ry * x1p / rx;
  const double cx = cos_phi * cxp - sin_phi * cyp + (from.x() + to.x()) / 2;
  const double cy = sin_phi * cxp + cos_phi * cyp + (from.y() + to.y()) / 2;

  const double ux = (x1p - cxp) / rx;
  const double uy = (y1p - cyp) / ry;
  const double vx = (-x1p - cxp) / rx;
  const double vy = (-y1p - cyp) / ry;
  const double theta1 = vector_angle(1, 0, ux, uy);
  double delta = vector_angle(ux, uy, vx, vy);
  // The angle found is the short way round, so a full turn is added or taken off when its sign is
  // against the sweep. In the example above about -0.002 becomes almost 2 pi.
  if (!sweep && delta > 0)
    delta -= 2 * std::numbers::pi;
  else if (sweep && delta < 0)
    delta += 2 * std::numbers::pi;

  // The small allowance keeps rounding from adding a segment: a half circle measured a trace over
  // pi still gives 2, not 3. The near-full circle gives 4.
  const int segments =
      std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (std::numbers::pi / 2) - 1e-9)));
  const double step = delta / segments;
  // The length of the control arms on the unit circle that makes a cubic follow an arc of this
  // step, about 0.5523 for 90 degrees. It takes the sign of step, so arcs in either direction
  // work.
  const double alpha = 4.0 / 3.0 * std::tan(step / 4);
  auto map = [&](double ex, double ey) {
    // A point of the unit circle to the ellipse in user space.
    const double px = rx * ex;
    const double py = ry * ey;
    return QPointF(cos_phi * px - sin_phi * py + cx, sin_phi * px + cos_phi * py + cy);
  };
  double t = theta1;
  for (int i = 0; i < segments; ++i) {
    const double t2 = t + step;
    const double c1 = std::cos(t), s1 = std::sin(t);
    const double c2 = std::cos(t2), s2 = std::sin(t2);
    const QPointF p1 = map(c1 - alpha * s1, s1 + alpha * c1);
    const QPointF p2 = map(c2 + alpha * s2, s2 - alpha * c2);
    // The last end point is the one written in the data, free of rounding.
    const QPointF end = i == segments - 1 ? to : map(c2, s2);
    path.cubicTo(p1, p2, end);
    t = t2;
  }
}

} // namespace

tl::expected<QPainterPath, QString> parse_svg_path(std::string_view data) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  Reader r(data);
  QPointF current(0, 0);
  QPointF start(0, 0);
  QPointF last_control(0, 0); // reflected by S and T
  char previous = '\0';
  bool need_move = false; // after Z: the next drawing command starts at the sub-path's start
  auto fail = [&](const char *what) {
    return tl::unexpected(
        QStringLiteral("bad path data at offset %1: %2").arg(r.pos()).arg(QLatin1String(what)));
  };

  if (r.at_end())
    return path;
  while (!r.at_end()) {
    const char c = r.peek();
    // Clearing this bit turns a lower-case letter into its capital, so 'm' becomes 'M'; a
    // difference from c then means relative coordinates.
    const char upper = static_cast<char>(c & ~0x20);
    if (std::string_view("MLHVCSQTAZ").find(upper) == std::string_view::npos || !(c >= 'A'))
      return fail("command expected");
    if (previous == '\0' && upper != 'M')
      return fail("path data must begin with a move");
    r.advance();
    const bool rel = c != upper;
    if (upper == 'Z') {
      path.closeSubpath();
      // A relative command after Z counts from the start of the closed sub-path, not from the last
      // point drawn.
      current = start;
      need_move = true;
      previous = 'Z';
      // Skips the repeat loop, as Z takes no numbers; a number after it is reported as a missing
      // command.
      continue;
    }
    if (need_move && upper != 'M') {
      path.moveTo(current);
    }
    need_move = false;
    bool first = true;
    do {
      // Taken anew on each repeat, so "m 1 1 2 2" moves to (1, 1) and then draws a line to (3, 3).
      const QPointF base = rel ? current : QPointF(0, 0);
      switch (upper) {
      case 'M': {
        double x, y;
        if (!r.number(x) || !r.number(y))
          return fail("coordinate expected");
        const QPointF p = base + QPointF(x, y);
        if (first) {
          path.moveTo(p);
          start = p;
        } else {
          path.lineTo(p); // pairs after the first are lines
        }
        current = p;
        break;
      }
      case 'L': {
        double x, y;
        if (!r.number(x) || !r.number(y))
          return fail("coordinate expected");
        current = base + QPointF(x, y);
        path.lineTo(current);
        break;
      }
      case 'H': {
        double x;
        if (!r.number(x))
          return fail("coordinate expected");
        current = QPointF(rel ? current.x() + x : x, current.y());
        path.lineTo(current);
        break;
      }
      case 'V': {
        double y;
        if (!r.number(y))
          return fail("coordinate expected");
        current = QPointF(current.x(), rel ? current.y() + y : y);
        path.lineTo(current);
        break;
      }
      case 'C': {
        double v[6];
        for (double &n : v)
          if (!r.number(n))
            return fail("coordinate expected");
        const QPointF c1 = base + QPointF(v[0], v[1]);
        const QPointF c2 = base + QPointF(v[2], v[3]);
        current = base + QPointF(v[4], v[5]);
        path.cubicTo(c1, c2, current);
        last_control = c2;
        break;
      }
      case 'S': {
        double v[4];
        for (double &n : v)
          if (!r.number(n))
            return fail("coordinate expected");
        const char p = static_cast<char>(previous & ~0x20);
        // Mirrors the last control point through the current point: after a curve ending at (5, 5)
        // with control (2, 4) this gives (8, 6). The test on previous is needed because lines and
        // arcs leave last_control untouched.
        const QPointF c1 = (p == 'C' || p == 'S') ? 2 * current - last_control : current;
        const QPointF c2 = base + QPointF(v[0], v[1]);
        current = base + QPointF(v[2], v[3]);
        path.cubicTo(c1, c2, current);
        last_control = c2;
        break;
      }
      case 'Q': {
        double v[4];
        for (double &n : v)
          if (!r.number(n))
            return fail("coordinate expected");
        const QPointF q = base + QPointF(v[0], v[1]);
        current = base + QPointF(v[2], v[3]);
        path.quadTo(q, current);
        // Keeps the quadratic control point itself, not one of the cubic ones that quadTo stores,
        // because T mirrors this point.
        last_control = q;
        break;
      }
      case 'T': {
        double v[2];
        for (double &n : v)
          if (!r.number(n))
            return fail("coordinate expected");
        const char p = static_cast<char>(previous & ~0x20);
        const QPointF q = (p == 'Q' || p == 'T') ? 2 * current - last_control : current;
        current = base + QPointF(v[0], v[1]);
        path.quadTo(q, current);
        last_control = q;
        break;
      }
      case 'A': {
        double rx, ry, rot, x, y;
        bool large, sweep;
        if (!r.number(rx) || !r.number(ry) || !r.number(rot))
          return fail("arc radius or rotation expected");
        if (!r.flag(large) || !r.flag(sweep))
          return fail("arc flag expected");
        if (!r.number(x) || !r.number(y))
          return fail("coordinate expected");
        const QPointF to = base + QPointF(x, y);
        arc_to(path, current, rx, ry, rot, large, sweep, to);
        current = to;
        break;
      }
      }
      // Set inside the loop, so the second group of a repeated S or T already mirrors the control
      // point of the first.
      previous = c;
      first = false;
    } while (r.number_follows());
  }
  return path;
}

} // namespace yorv::ui
