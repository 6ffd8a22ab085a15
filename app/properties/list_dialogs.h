#pragma once
// The controllers of the Columns and Find dialogs. They work on the view objects and on the main list
// through ports, so both are tested without a window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QString>

#include "list_dialog_views.h"
#include "manager.h"

namespace yorv::app {

// What the two dialogs need of the main window's list.
struct ListPorts {
  // The ids of the list's rows in the order shown.
  std::function<std::vector<std::uint64_t>()> shown_ids;
  // The current row's download, when there is one.
  std::function<std::optional<std::uint64_t>()> current_id;
  std::function<std::string()> sidebar_key;
  std::function<std::string()> filter_text;
  // Switches the side bar to "all" and rebuilds the list at once.
  std::function<void()> show_all;
  // Makes the download the only selected row and the current row, and refreshes the list.
  std::function<void(std::uint64_t)> select_only;
  // The stored settings changed: the main window applies them again (columns among them).
  std::function<void()> settings_stored;
  // A failed settings write, with its text.
  std::function<void(const std::string &)> report;
};

// The column keys in their fixed order; the flags of a record by key.
const std::vector<std::string> &optional_column_keys();
ui::VisibleColumns visible_columns_of(const std::vector<std::string> &keys);
// The keys of the set flags, in the fixed order, each once.
std::vector<std::string> column_keys_of(const ui::VisibleColumns &columns);

class ColumnsController {
public:
  ColumnsController(ColumnsDialog &view, engine::EngineHandle engine, ListPorts ports);
  // Fills the boxes from the stored settings and shows the dialog.
  void open();

private:
  void ok();

  ColumnsDialog &view_;
  engine::EngineHandle engine_;
  ListPorts ports_;
};

// The search text of one Find Next: trimmed, and lower-cased when `match_case` is off.
struct FindQuery {
  QString text;
  std::string utf8;
  bool match_case = false, whole = false;
};
// One field as the search reads it: as written, and folded once for the searches that ignore case (plain
// ASCII lowered byte by byte, anything else in the full Unicode lower case).
struct FindField {
  std::string text;
  std::string lower;  // plain ASCII text lowered
  QString lower_wide; // any other text lowered
  bool ascii = true;
  explicit FindField(std::string field = {});
};
// Whether one field matches the query.
bool find_field_matches(const FindField &field, const FindQuery &query);

class FindController {
public:
  FindController(FindDialog &view, engine::EngineHandle engine, ListPorts ports);
  // Empties the status line and shows the dialog; its text and boxes keep their values.
  void open();
  // Finds the next download from the current row on, wrapping round; also the main window's F3.
  void find_next();
  // The status line, again in the language now in use.
  void retranslate();

private:
  // The searched fields of one download, prepared when the download changes.
  struct Row {
    FindField file_name, description, url, referer, page;
  };
  bool matches(const Row &row, const FindQuery &query) const;
  // Brings the rows up to the engine's list: only the downloads changed since the last search are read.
  void refresh_rows();
  // The status line from its text's maker (none: empty), kept so that a change of language writes it again.
  void show_status(std::function<std::string()> text);

  FindDialog &view_;
  engine::EngineHandle engine_;
  ListPorts ports_;
  std::unordered_map<std::uint64_t, Row> rows_;
  std::uint64_t revision_ = 0;
  std::function<std::string()> status_;
};

} // namespace yorv::app
