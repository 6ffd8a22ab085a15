// Saves the whole screen of the X display in DISPLAY as a PNG file: screen_grab OUT.png
#include <cstdio>
#include <string>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include "bench_args.h"

namespace {

const char *const usage_text = "usage: screen_grab OUT.png\n"
                               "Saves the whole screen of the X display in DISPLAY as a PNG file.\n";

} // namespace

int main(int argc, char **argv) {
  // Options are looked at before the number of arguments, so --help is answered even when the file
  // name is left out.
  for (int i = 1; i < argc; ++i) {
    if (yorv::bench::is_help(argv[i]))
      return yorv::bench::help(usage_text);
    if (yorv::bench::is_option(argv[i]))
      return yorv::bench::bad_arguments(usage_text, std::string("unknown option: ") + argv[i]);
  }
  if (argc != 2)
    return yorv::bench::bad_arguments(usage_text, "one file name is needed");
  // Must be set before the application object, which picks its platform then.
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  QScreen *screen = QGuiApplication::primaryScreen();
  // Window 0 stands for the whole screen. The format is given by name, so the file is a PNG
  // whatever its ending, and save returns false for an empty grab too.
  if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "could not grab the screen\n");
    return 1;
  }
  return 0;
}
