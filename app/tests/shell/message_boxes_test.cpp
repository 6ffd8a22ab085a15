// The program's modal boxes, opened for real under the offscreen platform: their buttons read in the
// program's language, the default button, the answer of each button and the open-box flag.

#include "message_boxes.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "i18n.h"

using namespace yorv::app;

namespace {

QApplication &application() {
  static int argc = 1;
  static char name[] = "message_boxes_test";
  static char *argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication *app = new QApplication(argc, argv);
  return *app;
}

struct LanguageGuard {
  ~LanguageGuard() { set_active_language("en"); }
};

// What the open box showed.
struct Seen {
  QString title;
  std::vector<std::string> captions; // in the box's button order
  std::string default_caption;
  bool flag_set = false;
  Qt::Alignment text_alignment;
  Qt::LayoutDirection direction = Qt::LeftToRight;
};

// Waits (on the box's own event loop) for the modal box, notes what it shows and clicks the button
// with the caption `press`.
void answer_when_shown(Seen &seen, std::string press) {
  auto *poll = new QTimer();
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, press] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box)
      return;
    poll->stop();
    poll->deleteLater();
    seen.title = box->windowTitle();
    seen.flag_set = message_box_open();
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
      seen.text_alignment = label->alignment();
    seen.direction = box->layoutDirection();
    QAbstractButton *target = nullptr;
    for (QAbstractButton *b : box->buttons()) {
      seen.captions.push_back(b->text().toStdString());
      if (b->text().toStdString() == press)
        target = b;
    }
    if (QPushButton *d = box->defaultButton())
      seen.default_caption = d->text().toStdString();
    if (target)
      target->click();
    else
      box->reject();
  });
  poll->start();
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(MessageBoxes, ButtonsFollowTheProgramLanguage) {
  application();
  LanguageGuard guard;
  using Ask = std::function<int()>; // 1 for the positive answer, 0 for the other, 2 for a plain box
  struct Case {
    const char *name;
    const char *language;
    Ask ask;
    std::vector<std::string> captions;
    std::string default_caption;
    std::string press;
    int answer;
    QString title;
  } cases[] = {
      {"yes/no en, Yes",
       "en",
       [] { return int(ask_yes_no("Go on?")); },
       {"Yes", "No"},
       "No",
       "Yes",
       1,
       "Yorv Download"},
      {"yes/no ar, نعم",
       "ar",
       [] { return int(ask_yes_no("Go on?")); },
       {"نعم", "لا"},
       "لا",
       "نعم",
       1,
       "Yorv Download"},
      {"yes/no ar, لا",
       "ar",
       [] { return int(ask_yes_no("Go on?")); },
       {"نعم", "لا"},
       "لا",
       "لا",
       0,
       "Yorv Download"},
      {"ok/cancel en, OK",
       "en",
       [] { return int(ask_ok_cancel("Title", "Go on?")); },
       {"OK", "Cancel"},
       "Cancel",
       "OK",
       1,
       "Title"},
      {"ok/cancel ar, موافق",
       "ar",
       [] { return int(ask_ok_cancel("Title", "Go on?")); },
       {"موافق", "إلغاء"},
       "إلغاء",
       "موافق",
       1,
       "Title"},
      {"ok/cancel ar, إلغاء",
       "ar",
       [] { return int(ask_ok_cancel("Title", "Go on?")); },
       {"موافق", "إلغاء"},
       "إلغاء",
       "إلغاء",
       0,
       "Title"},
      {"titled yes/no ar",
       "ar",
       [] { return int(ask_yes_no_titled("T2", "Go on?")); },
       {"نعم", "لا"},
       "لا",
       "نعم",
       1,
       "T2"},
      {"message ar",
       "ar",
       [] {
         show_message_box("Done.");
         return 2;
       },
       {"موافق"},
       "موافق",
       "موافق",
       2,
       "Yorv Download"},
      {"message en",
       "en",
       [] {
         show_message_box("Done.");
         return 2;
       },
       {"OK"},
       "OK",
       "OK",
       2,
       "Yorv Download"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    set_active_language(c.language);
    Seen seen;
    answer_when_shown(seen, c.press);
    EXPECT_EQ(c.ask(), c.answer);
    EXPECT_EQ(sorted(seen.captions), sorted(c.captions));
    EXPECT_EQ(seen.default_caption, c.default_caption);
    EXPECT_EQ(seen.title, c.title);
    EXPECT_TRUE(seen.flag_set);
    EXPECT_FALSE(message_box_open());
  }
}

// An Arabic question keeps the box's left-to-right layout and its text at the left edge, as the
// program's windows do: the text reads right to left inside its lines, nothing mirrors.
TEST(MessageBoxes, ArabicTextStaysAtTheLeft) {
  application();
  LanguageGuard guard;
  set_active_language("ar");
  for (bool question : {true, false}) {
    SCOPED_TRACE(question ? "question" : "message");
    Seen seen;
    answer_when_shown(seen, question ? "لا" : "موافق");
    if (question)
      ask_yes_no(tr("Delete downloads"));
    else
      show_message_box(tr("Delete downloads"));
    EXPECT_EQ(seen.direction, Qt::LeftToRight);
    EXPECT_TRUE(seen.text_alignment & Qt::AlignLeft);
    EXPECT_TRUE(seen.text_alignment & Qt::AlignAbsolute);
  }
}

} // namespace
