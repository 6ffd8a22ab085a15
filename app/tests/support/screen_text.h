#pragma once

// Shared by the program tests under Xvfb: what a person reads on the screen, by a screenshot of the X
// display and tesseract's reading of a part of it.

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>

#include "test_processes.h"
#include "x_display.h"

namespace yorv::app::test {

inline const std::string screen_grabber = std::string(YORV_BINARY_DIR) + "/bench/screen_grab";

// The port of a test server whose addresses the program shows, as options of yorv::test::FaultServer. The
// program tests run in a private network namespace, where it is free. With a port drawn at random, the line
// that shows an address differs from run to run, and tesseract misreads some of them every time, the fixed
// name beside the digits too.
inline constexpr int shown_server_port = 24681;
inline std::vector<std::string> shown_server_options() {
  return {"--port", std::to_string(shown_server_port)};
}

// A screenshot of the whole display, or a null image.
inline QImage grab_screen(const std::filesystem::path &png, const std::vector<std::string> &env) {
  std::filesystem::remove(png);
  yorv::test::ChildProcess({screen_grabber, png.string()}, false, env).wait();
  return QImage(QString::fromStdString(png.string()));
}

// How many times the part of a screenshot that tesseract reads is enlarged first.
inline constexpr int enlarge_scale = 3;

// Saves `part` of `shot` (inside it) in grey and enlarged `enlarge_scale` times as the PNG file `work`.
inline bool save_enlarged(const QImage &shot, const QRect &part, const std::filesystem::path &work) {
  // Pixel by pixel: Qt's own conversion and scaling of large images run on its thread pool, whose idle
  // threads end with buffers that the leak check of the checking build reports.
  constexpr int scale = enlarge_scale;
  QImage enlarged(part.size() * scale, QImage::Format_Grayscale8);
  for (int y = 0; y < enlarged.height(); ++y) {
    uchar *line = enlarged.scanLine(y);
    for (int x = 0; x < enlarged.width(); ++x)
      line[x] = static_cast<uchar>(qGray(shot.pixel(part.x() + x / scale, part.y() + y / scale)));
  }
  return enlarged.save(QString::fromStdString(work.string()));
}

// The lines that tesseract reads in `area` of `shot`, in grey and enlarged three times first (it reads
// small screen text poorly at its own size); empty when it read nothing. `work` is a PNG file name for the
// enlarged part.
inline std::vector<std::string> read_lines(const QImage &shot, const QRect &area,
                                           const std::filesystem::path &work) {
  const QRect part = area.intersected(shot.rect());
  if (part.isEmpty() || !save_enlarged(shot, part, work))
    return {};
  const std::filesystem::path base = std::filesystem::path(work).replace_extension();
  std::filesystem::remove(base.string() + ".txt");
  yorv::test::ChildProcess({"/usr/bin/tesseract", work.string(), base.string(), "--psm", "4"}, false,
                           {"OMP_THREAD_LIMIT=1"})
      .wait();
  std::ifstream in(base.string() + ".txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(" \f\r") != std::string::npos)
      lines.push_back(line);
  return lines;
}

// A word without the stops after it ("Options…" is read as "Options..." or "Options").
inline std::string bare_word(std::string word) {
  for (;;) {
    if (!word.empty() && (word.back() == '.' || word.back() == ':' || word.back() == ','))
      word.pop_back();
    else if (word.size() >= 3 && word.compare(word.size() - 3, 3, "\u2026") == 0)
      word.resize(word.size() - 3);
    else
      return word;
  }
}

// Where tesseract reads `phrase` (its words in a row, on one line) in `area` of `shot`: the box around
// those words on the screen. A line that is the phrase alone wins over a line that holds it among other
// words. `work` is a PNG file name for the enlarged part.
inline std::optional<QRect> find_phrase(const QImage &shot, const QRect &area, const std::string &phrase,
                                        const std::filesystem::path &work) {
  const QRect part = area.intersected(shot.rect());
  if (part.isEmpty() || !save_enlarged(shot, part, work))
    return std::nullopt;
  constexpr int scale = enlarge_scale;
  const std::filesystem::path base = std::filesystem::path(work).replace_extension();
  std::filesystem::remove(base.string() + ".tsv");
  yorv::test::ChildProcess({"/usr/bin/tesseract", work.string(), base.string(), "--psm", "11", "tsv"}, false,
                           {"OMP_THREAD_LIMIT=1"})
      .wait();
  std::vector<std::string> wanted;
  {
    std::istringstream in(phrase);
    for (std::string w; in >> w;)
      wanted.push_back(w);
  }
  struct Word {
    std::string key, text;
    QRect box;
  };
  std::vector<Word> words;
  std::ifstream in(base.string() + ".tsv");
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');)
      f.push_back(cell);
    if (f.size() < 12 || f[0] != "5" || f[11].empty())
      continue;
    words.push_back({f[2] + "/" + f[3] + "/" + f[4], f[11],
                     QRect(std::atoi(f[6].c_str()), std::atoi(f[7].c_str()), std::atoi(f[8].c_str()),
                           std::atoi(f[9].c_str()))});
  }
  std::optional<QRect> inside;
  for (std::size_t i = 0; !wanted.empty() && i + wanted.size() <= words.size(); ++i) {
    bool match = true;
    QRect box = words[i].box;
    for (std::size_t k = 0; k < wanted.size() && match; ++k) {
      match = bare_word(words[i + k].text) == bare_word(wanted[k]) && words[i + k].key == words[i].key;
      box = box.united(words[i + k].box);
    }
    if (!match)
      continue;
    const QRect on_screen(part.x() + box.x() / scale, part.y() + box.y() / scale, box.width() / scale,
                          box.height() / scale);
    const bool alone = (i == 0 || words[i - 1].key != words[i].key) &&
                       (i + wanted.size() == words.size() || words[i + wanted.size()].key != words[i].key);
    if (alone)
      return on_screen;
    if (!inside)
      inside = on_screen;
  }
  return inside;
}

// The place and size of the first visible window whose title matches `title` (a regular expression).
inline std::optional<QRect> window_geometry(const std::string &title, const std::vector<std::string> &env) {
  const std::string id = yorv::test::visible_window_id(title, env);
  if (id.empty())
    return std::nullopt;
  yorv::test::ChildProcess p({"/usr/bin/xdotool", "getwindowgeometry", "--shell", id}, true, env);
  int x = 0, y = 0, width = 0, height = 0;
  for (std::string line; !(line = p.read_line(std::chrono::seconds(3))).empty();) {
    const auto eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X")
      x = value;
    else if (key == "Y")
      y = value;
    else if (key == "WIDTH")
      width = value;
    else if (key == "HEIGHT")
      height = value;
  }
  p.wait();
  if (width <= 0)
    return std::nullopt;
  return QRect(x, y, width, height);
}

} // namespace yorv::app::test
