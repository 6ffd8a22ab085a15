/*
 * Converts after-completion actions between the menu, scheduler and engine numberings by searching
 * after_done_rows, with unknown input treated as Nothing.
 */
#include "after_done_table.h"

namespace yorv::app {

namespace eng = yorv::engine;

const AfterDoneRow &after_done_row(eng::AfterDoneAction action) {
  for (const auto &row : after_done_rows)
    if (row.action == action)
      return row;
  // The fallback goes by position, so the Nothing row must stay first.
  return after_done_rows[0];
}

eng::AfterDoneAction after_done_from_menu(int index) {
  for (const auto &row : after_done_rows)
    if (row.menu_index == index)
      return row.action;
  return eng::AfterDoneAction::Nothing;
}

int menu_index_of(eng::AfterDoneAction action) {
  return after_done_row(action).menu_index;
}

eng::AfterDoneAction after_done_from_scheduler(int index) {
  for (const auto &row : after_done_rows)
    if (row.scheduler_index == index)
      return row.action;
  return eng::AfterDoneAction::Nothing;
}

int scheduler_index_of(eng::AfterDoneAction action) {
  return after_done_row(action).scheduler_index;
}

bool is_power_action(std::uint8_t value) {
  // Values above 4 are turned away before the cast. Otherwise a non-empty countdown phrase
  // decides, so giving Exit a phrase would make it a power action.
  if (value > 4)
    return false;
  return !after_done_row(static_cast<eng::AfterDoneAction>(value)).countdown_phrase.empty();
}

} // namespace yorv::app
