#pragma once
// The after-completion actions in every numbering the program uses: the main menu's "When all downloads
// finish" entries and the progress window's list (0 nothing, 1 shut down, 2 sleep, 3 exit, 4 hibernate),
// the scheduler's list (the engine's order) and the engine's AfterDoneAction. Every conversion reads this
// one table: a wrong row would power the computer off instead of exiting.

#include <array>
#include <cstdint>
#include <string_view>

#include "after_done.h"

namespace yorv::app {

struct AfterDoneRow {
  int menu_index;      // main menu and progress window
  int scheduler_index; // the scheduler's "When the queue is done" list
  engine::AfterDoneAction action;
  // The countdown's phrase for a power action (English key of the translation table); empty otherwise.
  std::string_view countdown_phrase;
};

inline constexpr std::array<AfterDoneRow, 5> after_done_rows = {{
    {0, 0, engine::AfterDoneAction::Nothing, {}},
    {1, 3, engine::AfterDoneAction::Shutdown, "shut down the computer"},
    {2, 2, engine::AfterDoneAction::Sleep, "put the computer to sleep"},
    {3, 1, engine::AfterDoneAction::Exit, {}},
    {4, 4, engine::AfterDoneAction::Hibernate, "hibernate the computer"},
}};

// The row of an action; Nothing for a value outside the enumeration.
const AfterDoneRow &after_done_row(engine::AfterDoneAction action);

// Menu and progress-window index <-> action; an index outside 0..4 is Nothing.
engine::AfterDoneAction after_done_from_menu(int index);
int menu_index_of(engine::AfterDoneAction action);

// Scheduler index <-> action; an index outside 0..4 is Nothing.
engine::AfterDoneAction after_done_from_scheduler(int index);
int scheduler_index_of(engine::AfterDoneAction action);

// The engine's pending power action as handed over (its AfterDoneAction value); true only for Sleep,
// Shutdown and Hibernate.
bool is_power_action(std::uint8_t value);

} // namespace yorv::app
