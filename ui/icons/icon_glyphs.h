#pragma once
// The program's vector icon artwork: three sets of glyphs, each glyph a list of paths in a square view box,
// chosen by an exact, case-sensitive key.

#include <vector>

#include <QColor>
#include <QPainterPath>
#include <QString>
#include <QStringList>

namespace yorv::ui {

enum class GlyphSet {
  FileType, // white glyphs on the file-kind tile, view box 16
  Named,    // small action and state icons, view box 16
  Toolbar,  // line art of the toolbar actions, view box 24
};

// Where a path's fill or stroke colour comes from.
struct GlyphBrush {
  enum Source { None, IconColor, Fixed };
  Source source = None;
  QRgb fixed = 0; // #AARRGGBB, for Fixed
};

// One path as drawn: geometry in view-box units (non-zero fill rule) and its paint.
struct GlyphPath {
  QPainterPath path;
  GlyphBrush fill;
  GlyphBrush stroke;
  qreal stroke_width = 0; // view-box units
};

struct Glyph {
  int index = -1;
  std::vector<GlyphPath> paths; // in paint order
};

qreal glyph_view_box(GlyphSet set);

// Number of glyphs in a set (11, 26 and 18).
int glyph_count(GlyphSet set);

// The glyph index a key selects, or -1 when the key names no glyph. "pdf", "doc" and "text" share one file
// glyph.
int glyph_index_for_key(GlyphSet set, const QString &key);

// Every key of a set, in glyph order (a shared glyph lists all its keys).
QStringList glyph_keys(GlyphSet set);

// The glyph of an index, built from its path data on first use and shared for the life of the process;
// nullptr for an index outside the set. Safe to call from any thread.
const Glyph *glyph_at(GlyphSet set, int index);

// The path data of one path of a glyph, as written in the tables (for tests and tools).
const char *glyph_path_data(GlyphSet set, int index, int path);

} // namespace yorv::ui
