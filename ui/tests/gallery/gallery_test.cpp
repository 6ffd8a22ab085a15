// The gallery tool runs offscreen and writes one picture per theme and language.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Starts the built ui_gallery program as a child process, gives it a temporary folder as its one
// argument and inspects what it leaves there. A clean run means exit code 0 and an empty error
// stream. After that the eight pictures, four themes in two languages, are loaded and their size
// is compared.
TEST(Gallery, WritesEveryThemeAndLanguage) {
  static int argc = 1;
  static char name[] = "gallery_test";
  static char *argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  QProcess gallery;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
    env.insert(name, out.path());
  env.insert("QML_DISABLE_DISK_CACHE", "1");
  gallery.setProcessEnvironment(env);
  gallery.start(QString(YORV_BINARY_DIR) + "/ui/ui_gallery", {out.path()});
  // False covers a program that could not be started as well as one still running after 60
  // seconds.
  ASSERT_TRUE(gallery.waitForFinished(60000));
  const QByteArray errors = gallery.readAllStandardError();
  ASSERT_EQ(gallery.exitCode(), 0) << errors.toStdString();
  EXPECT_TRUE(errors.trimmed().isEmpty()) << errors.toStdString(); // no QML warning, every page fits
  for (const char *theme : {"light", "dark", "ocean", "midnight"}) {
    for (const char *language : {"en", "ar"}) {
      const QString file = QDir(out.path()).filePath(QString("components-%1-%2.png").arg(theme, language));
      QImage image(file);
      ASSERT_FALSE(image.isNull()) << file.toStdString();
      EXPECT_EQ(image.size(), QSize(900, 1160));
    }
  }
}

} // namespace
