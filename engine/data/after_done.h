#pragma once
// The action after a download, a queue or a schedule has finished, shared by the settings and the download
// records. Stored in JSON as its word.

#include <array>
#include <optional>
#include <string_view>

namespace yorv::engine {

enum class AfterDoneAction { Nothing = 0, Exit = 1, Sleep = 2, Shutdown = 3, Hibernate = 4 };

inline constexpr std::array<std::string_view, 5> after_done_action_words = {"Nothing", "Exit", "Sleep",
                                                                            "Shutdown", "Hibernate"};

inline std::string_view after_done_action_word(AfterDoneAction action) {
  auto i = static_cast<std::size_t>(action);
  return i < after_done_action_words.size() ? after_done_action_words[i] : after_done_action_words[0];
}

// Exact, case-sensitive match of a stored word.
inline std::optional<AfterDoneAction> after_done_action_from_word(std::string_view word) {
  for (std::size_t i = 0; i < after_done_action_words.size(); ++i)
    if (after_done_action_words[i] == word)
      return static_cast<AfterDoneAction>(i);
  return std::nullopt;
}

} // namespace yorv::engine
