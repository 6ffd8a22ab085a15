// Saves the whole screen of the X display in DISPLAY as a PNG file: screen_grab OUT.png
#include <cstdio>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screen_grab OUT.png\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  QScreen *screen = QGuiApplication::primaryScreen();
  if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "could not grab the screen\n");
    return 1;
  }
  return 0;
}
