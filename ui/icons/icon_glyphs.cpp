/*
 * Keeps three tables of icon outlines as path text and turns them into painter paths on demand. A
 * caller finds a key's position with glyph_index_for_key and hands that index to glyph_at for the
 * same set. The first glyph_at call runs build_set on the three tables, which parses the paths and
 * stores each with its paint; later calls only read the stored result. The key, count and path
 * text queries go straight to the tables and parse nothing. Since an index is a table position,
 * moving an entry renumbers the glyphs after it.
 */
#include "icon_glyphs.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "svg_path.h"

namespace yorv::ui {
namespace {

// A path side with this brush is left out when painting: paint_glyph gets a transparent colour for
// it and sets no pen or no brush.
constexpr GlyphBrush no_brush{GlyphBrush::None, 0};
constexpr GlyphBrush icon_colour{GlyphBrush::IconColor, 0};
// The alpha byte counts: 0xFFF2B531 is opaque, while a value starting with 00 would not be painted
// at all.
constexpr GlyphBrush fixed(QRgb argb) {
  return GlyphBrush{GlyphBrush::Fixed, argb};
}
constexpr GlyphBrush white = fixed(0xFFFFFFFF);

// One path as written in the tables. A null data pointer marks an unused slot, which is what the
// slots of GlyphDef::paths become when an entry lists fewer than three.
struct PathDef {
  const char *data = nullptr;
  GlyphBrush fill;
  GlyphBrush stroke;
  double stroke_width = 0;
};

// One table row. Slots that an entry leaves out are null, in both arrays. Used paths must come
// first, because build_set stops at the first null one, and their order is the paint order. A
// fourth key or path needs larger arrays, and for paths also the bound in glyph_path_data.
struct GlyphDef {
  std::array<const char *, 3> keys; // one key, or several that share the glyph
  std::array<PathDef, 3> paths;
};

// Open sub-paths are closed for filling by the painter, so a filled shape covers its area even
// without a final Z.
constexpr PathDef filled(const char *d, GlyphBrush b) {
  return PathDef{d, b, no_brush, 0};
}
// The width is in view-box units and grows with the icon: 1.7 in the 24-unit box is 3.4 pixels on
// an icon 48 pixels wide and high.
constexpr PathDef stroked(const char *d, GlyphBrush b, double w) {
  return PathDef{d, no_brush, b, w};
}

// White glyphs of the file-kind tile, view box 16 x 16.
const GlyphDef file_type_glyphs[] = {
    {{"video"}, {filled("M 6 4.5 L 12 8 L 6 11.5 Z", white)}},
    {{"audio"},
     {filled("M 9.6 3 L 12.2 3.9 L 12.2 5.4 L 10.6 4.9 L 10.6 10.6 Q 10.654 11.322 10.083 11.874 "
             "Q 9.512 12.426 8.633 12.501 Q 7.754 12.576 7.056 12.133 Q 6.357 11.69 6.228 10.974 "
             "Q 6.098 10.259 6.61 9.669 Q 7.122 9.079 7.99 8.943 Q 8.858 8.807 9.6 9.2 Z",
             white)}},
    {{"archive"},
     {filled("M 7 2 L 9 2 L 9 3 L 7 3 Z M 7 4 L 9 4 L 9 5 L 7 5 Z M 7 6 L 9 6 L 9 7 L 7 7 Z "
             "M 6.3 8 L 9.7 8 L 9.7 12.5 L 6.3 12.5 Z",
             white)}},
    {{"pdf", "doc", "text"},
     {stroked("M 4.5 4.5 L 11.5 4.5 M 4.5 7 L 11.5 7 M 4.5 9.5 L 11.5 9.5 M 4.5 12 L 9 12", white, 1.3)}},
    {{"sheet"},
     {stroked("M 4 4 L 12 4 L 12 12 L 4 12 Z M 4 6.7 L 12 6.7 M 4 9.3 L 12 9.3 M 7 4 L 7 12", white, 1)}},
    {{"slides"},
     {stroked("M 3.5 4 L 12.5 4 L 12.5 10 L 3.5 10 Z M 8 10 L 8 12.5 M 6 12.5 L 10 12.5", white, 1.2)}},
    {{"exe"},
     {stroked("M3.5 4 L12.5 4 L12.5 12 L3.5 12 Z", white, 1.2),
      filled("M3.5 4 L12.5 4 L12.5 6.2 L3.5 6.2 Z", white)}},
    {{"apk"}, {stroked("M5.5 2.8 L10.5 2.8 L10.5 13.2 L5.5 13.2 Z M7.3 11.5 L8.7 11.5", white, 1.2)}},
    {{"disc"},
     {stroked("M8 3 A5 5 0 1 1 7.99 3 Z", white, 1.3), filled("M8 6.7 A1.3 1.3 0 1 1 7.99 6.7 Z", white)}},
    {{"image"},
     {filled("M3.5 11.8 L6.5 7.5 L8.6 10.2 L10 8.6 L12.5 11.8 Z", white),
      filled("M10.5 3.6 A1.3 1.3 0 1 1 10.49 3.6 Z", white)}},
    {{"general"}, {stroked("M5 3 L9.5 3 L11.5 5 L11.5 13 L5 13 Z", white, 1.2)}},
};

// Named icons, view box 16 x 16; painted in the icon colour unless a path has fixed colours.
const GlyphDef named_glyphs[] = {
    {{"play"}, {filled("M 4 2.5 L 13 8 L 4 13.5 Z", icon_colour)}},
    {{"progress"},
     {stroked("M 8 1.8 A 6.2 6.2 0 0 1 7.995 14.2 A 6.2 6.2 0 0 1 7.99 1.8 Z M 8 4.5 L 8 8 L 10.8 9.6",
              icon_colour, 1.6)}},
    {{"openwith"},
     {stroked("M 2 4 L 2 14 L 12 14 L 12 9 M 7 9 L 14 2 M 9 2 L 14 2 L 14 7", icon_colour, 1.5)}},
    {{"folder"},
     {PathDef{"M 1.5 3.5 L 6 3.5 L 7.5 5 L 14.5 5 L 14.5 13 L 1.5 13 Z", fixed(0xFFF2B531), fixed(0xFFC98A10),
              1}}},
    {{"pause"}, {filled("M 4 3 L 7 3 L 7 13 L 4 13 Z M 9 3 L 12 3 L 12 13 L 9 13 Z", icon_colour)}},
    {{"stop"}, {filled("M 3.5 3.5 L 12.5 3.5 L 12.5 12.5 L 3.5 12.5 Z", icon_colour)}},
    {{"redo"},
     {stroked("M 13 8 A 5 5 0 0 1 3.058 8.788 A 5 5 0 0 1 10.5 3.7 M 9.5 1.5 L 11.5 4 L 8.8 5.6", icon_colour,
              1.7)}},
    {{"refresh"},
     {stroked("M 2.5 7 A 5.49 5.49 0 0 1 12.8 5 M 13.5 9 A 5.49 5.49 0 0 1 3.2 11 M 13 2 L 13 5.2 L 9.8 5.2 "
              "M 3 14 L 3 10.8 L 6.2 10.8",
              icon_colour, 1.5)}},
    {{"edit"},
     {stroked("M 2.5 13.5 L 3.2 10.4 L 10.8 2.8 L 13.2 5.2 L 5.6 12.8 Z M 9.4 4.2 L 11.8 6.6", icon_colour,
              1.4)}},
    {{"check"}, {stroked("M 2.5 8.5 L 6.3 12 L 13.5 4", icon_colour, 2)}},
    {{"copy"},
     {stroked("M 5.5 5.5 L 13.5 5.5 L 13.5 14 L 5.5 14 Z M 3 11 L 2.5 11 L 2.5 2 L 10.5 2 L 10.5 3",
              icon_colour, 1.4)}},
    {{"hash"},
     {stroked("M 6 2 L 4.5 14 M 11.5 2 L 10 14 M 2.5 5.5 L 14 5.5 M 2 10.5 L 13.5 10.5", icon_colour, 1.4)}},
    {{"info"},
     {stroked("M 8 1.8 A 6.2 6.2 0 0 1 7.995 14.2 A 6.2 6.2 0 0 1 7.99 1.8 Z M 8 7 L 8 12 M 8 4.2 L 8 5.4",
              icon_colour, 1.4)}},
    {{"close"}, {stroked("M 3.5 3.5 L 12.5 12.5 M 12.5 3.5 L 3.5 12.5", icon_colour, 2)}},
    {{"clock"}, {stroked("M 8 1.8 A 6.2 6.2 0 1 1 7.99 1.8 Z M 8 4 L 8 8 L 11 9.5", icon_colour, 1.5)}},
    {{"plus"}, {stroked("M 8 2.5 L 8 13.5 M 2.5 8 L 13.5 8", icon_colour, 2)}},
    {{"minus"}, {stroked("M 2.5 8 L 13.5 8", icon_colour, 2)}},
    {{"warn"},
     {filled("M 8 1.5 L 15 14 L 1 14 Z M 7.2 5.5 L 8.8 5.5 L 8.5 10 L 7.5 10 Z "
             "M 7.3 11.2 L 8.7 11.2 L 8.7 12.6 L 7.3 12.6 Z",
             fixed(0xFFE08A00))}},
    {{"down"}, {filled("M 6.5 2 L 9.5 2 L 9.5 8 L 13 8 L 8 14 L 3 8 L 6.5 8 Z", icon_colour)}},
    {{"up"}, {filled("M 6.5 14 L 9.5 14 L 9.5 8 L 13 8 L 8 2 L 3 8 L 6.5 8 Z", icon_colour)}},
    {{"caret-down"}, {filled("M 4 6 L 12 6 L 8 11 Z", icon_colour)}},
    {{"caret-up"}, {filled("M 4 10 L 12 10 L 8 5 Z", icon_colour)}},
    {{"bulb"},
     {PathDef{
         "M 8 1.5 A 4.8 4.8 0 0 1 11 10 L 10.5 12 L 5.5 12 L 5 10 A 4.8 4.8 0 0 1 8 1.5 Z M 6 13.5 L 10 13.5",
         fixed(0xFFFFD54A), fixed(0xFFB8860B), 1}}},
    {{"queue"},
     {filled("M 2 3 L 10 3 L 10 4.6 L 2 4.6 Z M 2 6.5 L 10 6.5 L 10 8.1 L 2 8.1 Z M 2 10 L 7 10 L 7 11.6 L 2 "
             "11.6 Z "
             "M 9.5 9 L 14.5 12 L 9.5 15 Z",
             icon_colour)}},
    {{"sun"},
     {stroked("M 8 4.6 A 3.4 3.4 0 1 1 7.99 4.6 Z M 2.4 8 L 4.4 8 M 11.6 8 L 13.6 8 M 8 2.4 L 8 4.4 "
              "M 8 11.6 L 8 13.6 M 4 4 L 5.4 5.4 M 10.6 10.6 L 12 12 M 12 4 L 10.6 5.4 M 5.4 10.6 L 4 12",
              icon_colour, 1.4)}},
    {{"moon"},
     {stroked("M 13.4 10.2 A 5.8 5.8 0 1 1 6.2 2.4 A 5.308 5.308 0 0 0 13.401 10.199 Z", icon_colour, 1.4)}},
};

// Toolbar line art, view box 24 x 24, stroked 1.7 in the icon colour; the gear is the one filled shape.
constexpr double tw = 1.7;
// A circle of radius 8.4 around (12, 12) in two half arcs. The end points stop slightly short, at
// 11.995 and 11.99 instead of 12, and Z closes the gap of 0.01. An arc that ended exactly at its
// start would draw nothing, since arc_to returns at once when both points are equal.
#define YORV_TOOLBAR_CIRCLE "M 12 3.6 A 8.4 8.4 0 0 1 11.995 20.4 A 8.4 8.4 0 0 1 11.99 3.6 Z"
// The lid and the body are separate paths shared by "delete" and "deletedone". Together they take
// two of the three path slots, so the mark inside the bin has to fit in a single path.
#define YORV_BIN_LID "M 4 6.6 L 20 6.6 M 9.4 6.6 L 9.4 3.6 L 14.6 3.6 L 14.6 6.6"
// The open top runs along y = 6.6, the line the lid is drawn on, so the two strokes meet; a change
// to that height has to be made in both texts.
#define YORV_BIN_BODY "M 6.2 6.6 L 7.2 20.4 L 16.8 20.4 L 17.8 6.6"
// The lines end at x = 13 and the last one at 10, which leaves the lower right corner from x = 15
// on for the triangle or square that tells the two queue icons apart.
#define YORV_QUEUE_LIST "M4 6.4 L13 6.4 M4 11.2 L13 11.2 M4 16 L10 16"
// Keys need to be unique only within a set: "stop", "folder" and "queue" are here and in
// named_glyphs with other shapes and other indexes. In the gear of "options" the inner circle runs
// in the opposite direction to the outline, so the windings cancel and the non-zero fill rule
// leaves the hub open; reversing one of them would fill the hole.
const GlyphDef toolbar_glyphs[] = {
    {{"add"},
     {stroked(YORV_TOOLBAR_CIRCLE, icon_colour, tw),
      stroked("M 12 7.8 L 12 16.2 M 7.8 12 L 16.2 12", icon_colour, tw)}},
    {{"torrent"},
     {stroked(YORV_TOOLBAR_CIRCLE, icon_colour, tw),
      stroked("M 12 7 L 12 15 M 8.4 11.6 L 12 15.2 L 15.6 11.6", icon_colour, tw),
      stroked("M 8 18.4 L 16 18.4", icon_colour, tw)}},
    {{"batch"},
     {stroked("M 6.5 6.5 L 6.5 4 L 20 4 L 20 17 L 17.5 17", icon_colour, tw),
      stroked("M 4 7.5 L 17 7.5 L 17 20.5 L 4 20.5 Z", icon_colour, tw),
      stroked("M 10.5 11.6 L 10.5 16.6 M 8.2 14.3 L 10.5 16.6 L 12.8 14.3", icon_colour, tw)}},
    {{"resume"}, {stroked("M 8.5 4.6 L 19.4 12 L 8.5 19.4 Z", icon_colour, tw)}},
    {{"stop"}, {stroked("M 9 4.6 L 9 19.4 M 15 4.6 L 15 19.4", icon_colour, tw)}},
    {{"stopall"}, {stroked("M 5.5 5.5 L 18.5 5.5 L 18.5 18.5 L 5.5 18.5 Z", icon_colour, tw)}},
    {{"delete"},
     {stroked(YORV_BIN_LID, icon_colour, tw), stroked(YORV_BIN_BODY, icon_colour, tw),
      stroked("M 10.4 10.2 L 10.4 17 M 13.6 10.2 L 13.6 17", icon_colour, tw)}},
    {{"deletedone"},
     {stroked(YORV_BIN_LID, icon_colour, tw), stroked(YORV_BIN_BODY, icon_colour, tw),
      stroked("M 9 13.4 L 11.2 15.8 L 15 10.6", icon_colour, tw)}},
    {{"options"},
     {filled(
         "M 19.14 12.94 C 19.18 12.64 19.2 12.33 19.2 12 C 19.2 11.68 19.18 11.36 19.13 11.06 L 21.16 9.48 C "
         "21.34 9.34 21.39 9.07 21.28 8.87 L 19.36 5.55 C 19.24 5.33 18.99 5.26 18.77 5.33 L 16.38 6.29 C "
         "15.88 5.91 15.35 5.59 14.76 5.35 L 14.4 2.81 C 14.36 2.57 14.16 2.4 13.92 2.4 L 10.08 2.4 C 9.84 "
         "2.4 9.65 2.57 9.61 2.81 L 9.25 5.35 C 8.66 5.59 8.12 5.92 7.63 6.29 L 5.24 5.33 C 5.02 5.25 4.77 "
         "5.33 4.65 5.55 L 2.74 8.87 C 2.62 9.08 2.66 9.34 2.86 9.48 L 4.89 11.06 C 4.84 11.36 4.8 11.69 4.8 "
         "12 C 4.8 12.31 4.82 12.64 4.87 12.94 L 2.84 14.52 C 2.66 14.66 2.61 14.93 2.72 15.13 L 4.64 18.45 "
         "C 4.76 18.67 5.01 18.74 5.23 18.67 L 7.62 17.71 C 8.12 18.09 8.65 18.41 9.24 18.65 L 9.6 21.19 C "
         "9.65 21.43 9.84 21.6 10.08 21.6 L 13.92 21.6 C 14.16 21.6 14.36 21.43 14.39 21.19 L 14.75 18.65 C "
         "15.34 18.41 15.88 18.09 16.37 17.71 L 18.76 18.67 C 18.98 18.75 19.23 18.67 19.35 18.45 L 21.27 "
         "15.13 C 21.39 14.91 21.34 14.66 21.15 14.52 L 19.14 12.94 Z M 12 15.6 C 10.02 15.6 8.4 13.98 8.4 "
         "12 C 8.4 10.02 10.02 8.4 12 8.4 C 13.98 8.4 15.6 10.02 15.6 12 C 15.6 13.98 13.98 15.6 12 15.6 Z",
         icon_colour)}},
    {{"scheduler"},
     {stroked("M12 3.6 A8.4 8.4 0 1 1 11.99 3.6 Z", icon_colour, tw),
      stroked("M12 7.2 L12 12.4 L15.6 14.4", icon_colour, tw)}},
    {{"limiter"},
     {stroked("M3.8 16.4 A8.4 8.4 0 1 1 20.2 16.4", icon_colour, tw),
      stroked("M12 16.2 L16.2 9.4", icon_colour, tw)}},
    {{"startqueue"},
     {stroked(YORV_QUEUE_LIST, icon_colour, tw), stroked("M15 12.4 L20.6 16.2 L15 20 Z", icon_colour, tw)}},
    {{"stopqueue"},
     {stroked(YORV_QUEUE_LIST, icon_colour, tw),
      stroked("M15 13.4 L20.6 13.4 L20.6 19.4 L15 19.4 Z", icon_colour, tw)}},
    {{"grabber"},
     {stroked("M12 3.6 A8.4 8.4 0 1 1 11.99 3.6 Z", icon_colour, tw),
      stroked("M3.6 12 L20.4 12", icon_colour, tw),
      stroked("M12 3.6 C8.2 7.6 8.2 16.4 12 20.4 M12 3.6 C15.8 7.6 15.8 16.4 12 20.4", icon_colour, tw)}},
    {{"playlist"},
     {stroked("M4 6.6 L12.6 6.6 M4 12 L12.6 12 M4 17.4 L9.6 17.4", icon_colour, tw),
      stroked("M14.6 11 L21 16 L14.6 21 Z", icon_colour, tw)}},
    {{"folder"}, {stroked("M3.2 6.6 L9.6 6.6 L11.8 9.6 L20.8 9.6 L20.8 19 L3.2 19 Z", icon_colour, tw)}},
    {{"queue"}, {stroked("M4 7 L20 7 M4 12 L20 12 M4 17 L13.4 17", icon_colour, tw)}},
    {{"search"},
     {stroked("M10.6 3.6 A7 7 0 0 1 10.595 17.6 A7 7 0 0 1 10.59 3.6 Z", icon_colour, tw),
      stroked("M15.7 15.7 L20.4 20.4", icon_colour, tw)}},
};
#undef YORV_TOOLBAR_CIRCLE
#undef YORV_BIN_LID
#undef YORV_BIN_BODY
#undef YORV_QUEUE_LIST

// A view of one table with its length, so that the lookups below can be written once for the three
// arrays of different size. It owns nothing; the tables are static.
struct SetTable {
  const GlyphDef *defs;
  int count;
};

// The counts come from the arrays themselves, so a new row is picked up by every function that
// goes through here. A new GlyphSet value needs a case here, a view box in glyph_view_box and its
// own vector in glyph_at.
SetTable table_of(GlyphSet set) {
  switch (set) {
  case GlyphSet::FileType:
    return {file_type_glyphs, static_cast<int>(std::size(file_type_glyphs))};
  case GlyphSet::Named:
    return {named_glyphs, static_cast<int>(std::size(named_glyphs))};
  case GlyphSet::Toolbar:
    return {toolbar_glyphs, static_cast<int>(std::size(toolbar_glyphs))};
  }
  // Reached only for a value outside the enumeration. With a count of 0 the loops of the callers
  // do not run and the null table is never read.
  return {nullptr, 0};
}

// Parses a whole table into glyphs, keeping the table order, so that position i in the result is
// the glyph whose keys stand in row i.
std::vector<Glyph> build_set(GlyphSet set) {
  const SetTable t = table_of(set);
  // Sized up front and filled by position, so the vector does not grow and each glyph can carry
  // its own position as its index.
  std::vector<Glyph> glyphs(static_cast<size_t>(t.count));
  for (int i = 0; i < t.count; ++i) {
    Glyph &g = glyphs[static_cast<size_t>(i)];
    g.index = i;
    for (const PathDef &p : t.defs[i].paths) {
      // The first empty slot ends the glyph: "play" has one path and gets one GlyphPath, "exe" has
      // two and gets its frame first, then the title bar painted over it.
      if (!p.data)
        break;
      auto parsed = parse_svg_path(p.data);
      if (!parsed) {
        // The tables are constants of the program: a parse failure is a programming error.
        std::fprintf(stderr, "icon glyph %d: %s\n", i, qPrintable(parsed.error()));
        std::abort();
      }
      // The parsed path is moved out, as it is not needed again. The paint is copied beside it, so
      // painting does not go back to the tables.
      g.paths.push_back(GlyphPath{std::move(*parsed), p.fill, p.stroke, p.stroke_width});
    }
  }
  return glyphs;
}

} // namespace

// The side of the square in which the coordinates of a set are written. Painting divides the item
// size by it, so a glyph drawn for the other box size would come out too large or too small.
qreal glyph_view_box(GlyphSet set) {
  return set == GlyphSet::Toolbar ? 24 : 16;
}

int glyph_count(GlyphSet set) {
  return table_of(set).count;
}

// Searches the rows in order and compares each key in full, so "Play" does not match "play". Any
// key of a shared row gives that row: "pdf", "doc" and "text" all return 3 in the FileType set. An
// empty or unknown key falls through to -1, which glyph_at answers with nullptr.
int glyph_index_for_key(GlyphSet set, const QString &key) {
  const SetTable t = table_of(set);
  for (int i = 0; i < t.count; ++i)
    for (const char *k : t.defs[i].keys)
      if (k && key == QLatin1String(k))
        return i;
  return -1;
}

// The list can be longer than glyph_count, so a position in it is not a glyph index: the FileType
// set has 11 glyphs but 13 keys, as one row carries three.
QStringList glyph_keys(GlyphSet set) {
  const SetTable t = table_of(set);
  QStringList keys;
  for (int i = 0; i < t.count; ++i)
    for (const char *k : t.defs[i].keys)
      if (k)
        keys << QString::fromLatin1(k);
  return keys;
}

const Glyph *glyph_at(GlyphSet set, int index) {
  // Built once per set on first use; the paths are then shared read-only by every item.
  static const std::vector<Glyph> file_type = build_set(GlyphSet::FileType);
  // The language runs each of these initialisers once, even when several threads arrive together.
  // The first call builds the three sets whichever one it asks for, so a path that does not parse
  // in any table ends the program at that moment.
  static const std::vector<Glyph> named = build_set(GlyphSet::Named);
  static const std::vector<Glyph> toolbar = build_set(GlyphSet::Toolbar);
  const std::vector<Glyph> &glyphs = set == GlyphSet::FileType ? file_type
                                     : set == GlyphSet::Named  ? named
                                                               : toolbar;
  // The negative test has to come before the cast to size_t, which would turn -1 into a huge
  // position. This is also the normal way out for a key that was not found.
  if (index < 0 || index >= static_cast<int>(glyphs.size()))
    return nullptr;
  // The pointer stays valid, because the vectors are const statics and never resize after they are
  // built.
  return &glyphs[static_cast<size_t>(index)];
}

// Returns the raw text without building any glyph, so it also works on data that would not parse.
// The result is null for an index or path out of range and for an unused slot, so a caller can
// count up from path 0 until it gets null.
const char *glyph_path_data(GlyphSet set, int index, int path) {
  const SetTable t = table_of(set);
  // The 3 is the size of GlyphDef::paths and must change together with it.
  if (index < 0 || index >= t.count || path < 0 || path >= 3)
    return nullptr;
  return t.defs[index].paths[static_cast<size_t>(path)].data;
}

} // namespace yorv::ui
