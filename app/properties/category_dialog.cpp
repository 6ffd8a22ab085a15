/*
 * Fills the category dialog from the settings and turns what was typed back into settings on OK.
 * open() records in editing_ which category is being changed, and ok() later uses that to choose
 * between adding, editing and the special General case. ok() makes its changes on a copy of the
 * settings that is stored in one call, so a check that fails on the way leaves the stored settings
 * untouched. Errors are kept as functions that make the text, which lets retranslate() write them
 * again in another language.
 */
#include "category_dialog.h"

#include <algorithm>

#include "i18n.h"
#include "settings.h"
#include "settings_ops.h"
#include "text_util.h"

namespace yorv::app {

namespace eng = yorv::engine;

namespace {

// Handled apart from the listed categories: with its name unchanged, OK stores just its folder.
constexpr std::string_view general = "General";

QString q(const std::string &s) {
  return QString::fromStdString(s);
}

// White space also cuts the lists when they are read back, so a list written to the dialog comes
// back in the same pieces.
std::string joined(const std::vector<std::string> &parts) {
  std::string out;
  for (const auto &p : parts) {
    if (!out.empty())
      out += ' ';
    out += p;
  }
  return out;
}

// Pieces of the text between white space and any of `also`.
std::vector<QString> pieces(const QString &text, const QString &also) {
  std::vector<QString> out;
  QString current;
  for (const QChar c : text) {
    if (c.isSpace() || also.contains(c)) {
      // Separators in a row add no empty pieces: in "zip, rar" the comma ends "zip" and the space
      // finds nothing to add.
      if (!current.isEmpty())
        out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.isEmpty())
    out.push_back(current);
  return out;
}

} // namespace

// For example "*.ZIP; .tar.gz (archives)" gives "zip" and "tar.gz"; inner dots stay.
std::vector<std::string> category_extensions(const QString &text) {
  std::vector<std::string> out;
  for (QString p : pieces(text, QStringLiteral(",;"))) {
    p = p.trimmed();
    while (p.startsWith(QLatin1String("*.")))
      p.remove(0, 2);
    while (p.startsWith(QLatin1Char('.')))
      p.remove(0, 1);
    p = p.toLower();
    if (p.isEmpty() || p.startsWith(QLatin1Char('(')))
      continue;
    out.push_back(p.toStdString());
  }
  return out;
}

std::vector<std::string> category_sites(const QString &text) {
  std::vector<std::string> out;
  for (const QString &p : pieces(text, {}))
    out.push_back(p.toLower().toStdString());
  return out;
}

// The handlers use this controller but are tied to the view's lifetime, so the controller has to
// live as long as the view can send signals.
CategoryController::CategoryController(CategoryDialog &view, eng::EngineHandle engine, CategoryPorts ports)
    : view_(view), engine_(std::move(engine)), ports_(std::move(ports)) {
  QObject::connect(&view_, &CategoryDialog::ok_clicked, &view_, [this] { ok(); });
  QObject::connect(&view_, &CategoryDialog::cancel_clicked, &view_, [this] { view_.write_shown(false); });
  QObject::connect(&view_, &DialogView::close_requested, &view_, [this] { view_.write_shown(false); });
  QObject::connect(&view_, &CategoryDialog::browse_clicked, &view_, [this] {
    if (!ports_.choose_folder)
      return;
    if (const auto folder = ports_.choose_folder())
      view_.write_save_folder(q(*folder));
  });
}

void CategoryController::open(const std::string &name) {
  const eng::Settings s = eng::engine_settings(*engine_);
  show_error({});
  if (name.empty()) {
    editing_.reset();
    view_.write_is_new(true);
    view_.write_is_builtin(false);
    view_.write_category_name({});
    view_.write_file_types({});
    view_.write_site_list({});
  } else if (name == general) {
    editing_ = name;
    view_.write_is_new(false);
    view_.write_is_builtin(true);
    view_.write_category_name(q(name));
    view_.write_file_types(QStringLiteral("(every other file type)"));
    view_.write_site_list({});
  } else {
    const auto c = std::find_if(s.categories.begin(), s.categories.end(),
                                [&](const eng::CategoryDef &d) { return d.name == name; });
    // Returns before editing_ changes, so it still names the category opened before.
    if (c == s.categories.end())
      return;
    editing_ = name;
    view_.write_is_new(false);
    view_.write_is_builtin(c->builtin);
    view_.write_category_name(q(c->name));
    view_.write_file_types(q(joined(c->exts)));
    view_.write_site_list(q(joined(c->sites)));
  }
  const auto dir = name.empty() ? s.category_dirs.end() : s.category_dirs.find(name);
  view_.write_save_folder(dir == s.category_dirs.end() ? QString() : q(dir->second.string()));
  view_.write_shown(true);
  view_.request_raise();
}

void CategoryController::show_error(std::function<std::string()> text) {
  error_ = std::move(text);
  view_.write_error_text(error_ ? q(error_()) : QString());
}

// show_error() takes its argument by value, so error_ is moved out in full before it is assigned
// again.
void CategoryController::retranslate() {
  show_error(std::move(error_));
}

void CategoryController::ok() {
  // Every check and change works on the settings as they are at OK.
  eng::Settings s = eng::engine_settings(*engine_);
  const std::string new_name = view_.category_name().trimmed().toStdString();
  const bool editing_general = editing_ && *editing_ == general;
  const auto same = [](const std::string &a, const std::string &b) {
    return eng::ascii_lower(a) == eng::ascii_lower(b);
  };
  // Checked apart from the loop below, so the name is refused whether or not the list holds a
  // General entry.
  if (same(new_name, std::string(general)) && !editing_general) {
    show_error([] { return tr("A category with this name already exists"); });
    return;
  }
  if (new_name.empty()) {
    show_error([] { return tr("Give the category a name"); });
    return;
  }
  for (const auto &c : s.categories) {
    // The category being edited is skipped by its exact name, so changing just the case, "music"
    // to "Music", is allowed.
    if (same(c.name, new_name) && !(editing_ && c.name == *editing_)) {
      show_error([] { return tr("A category with this name already exists"); });
      return;
    }
  }

  const std::vector<std::string> exts = category_extensions(view_.file_types());
  const std::vector<std::string> sites = category_sites(view_.site_list());
  // One category per extension: the others give up the ones this category takes.
  const auto take_extensions = [&](const std::string &keeper) {
    // If "zip" is typed for one category, any other that had it loses it. The change is made in
    // the copy and is stored only if the save below succeeds.
    for (auto &c : s.categories)
      if (c.name != keeper)
        std::erase_if(c.exts, [&](const std::string &e) { return std::ranges::count(exts, e) != 0; });
  };
  if (!editing_) {
    take_extensions(new_name);
    s.categories.push_back(eng::CategoryDef{new_name, exts, sites, false});
  } else if (!editing_general) {
    // Searched by the old name in the fresh settings, since the category may have been removed
    // while the dialog was open.
    const auto c = std::find_if(s.categories.begin(), s.categories.end(),
                                [&](const eng::CategoryDef &d) { return d.name == *editing_; });
    if (c == s.categories.end()) {
      show_error([] { return tr("The category no longer exists"); });
      return;
    }
    // The new name has to be in place before take_extensions(), which spares the category of that
    // name; under its old name this one would lose the extensions just given to it.
    c->name = new_name;
    c->exts = exts;
    c->sites = sites;
    take_extensions(new_name);
    if (new_name != *editing_) {
      // A rename keeps the remembered folder under the new name.
      const auto old = s.category_dirs.find(*editing_);
      if (old != s.category_dirs.end()) {
        auto folder = old->second;
        s.category_dirs.erase(old);
        s.category_dirs[new_name] = std::move(folder);
      }
    }
  }
  // The field has the last word, also over a folder carried along by a rename: empty removes the
  // entry, anything else replaces it.
  const std::string folder = view_.save_folder().trimmed().toStdString();
  if (folder.empty())
    s.category_dirs.erase(new_name);
  else
    s.category_dirs[new_name] = folder;

  const auto stored = eng::engine_set_settings(engine_, std::move(s));
  if (!stored) {
    // The reason is captured as text because the maker runs again on a change of language, long
    // after the result is gone.
    show_error([why = eng::message_chain(stored.error())] {
      return tr_fmt("The settings could not be saved:\n\n{}", why);
    });
    return;
  }
  // Done after the save, so the downloads are sorted by the stored categories, and before the
  // refresh, so the main window shows the outcome.
  eng::recategorize_downloads(*engine_);
  view_.write_shown(false);
  if (ports_.refresh)
    ports_.refresh();
}

} // namespace yorv::app
