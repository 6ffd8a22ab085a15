#pragma once
// SVG path data ("d" attribute) to QPainterPath.

#include <string_view>

#include <QPainterPath>
#include <QString>
#include <tl/expected.hpp>

namespace yorv::ui {

// Parses M, L, H, V, C, S, Q, T, A and Z in absolute and relative form, with the implicit repeats of SVG.
// Quadratics become cubics (QPainterPath stores cubics only) and every arc becomes cubic segments of at most
// 90 degrees. The result uses the non-zero fill rule. On malformed data the error names the offset.
tl::expected<QPainterPath, QString> parse_svg_path(std::string_view data);

} // namespace yorv::ui
