#pragma once
// Translation of the texts that code builds: English keys, Arabic texts, "{}" filled in order.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace yorv::app {

struct TranslationRow {
  std::string_view english;
  std::string_view arabic;
};

// The fixed table, in lookup order (the first matching row wins).
std::span<const TranslationRow> translation_table();

// Switches the process-wide Arabic flag: on exactly when `code` is "ar".
void set_active_language(std::string_view code);
bool arabic_active();

// The Arabic text of `text` when Arabic is active and the table has it; otherwise a copy.
std::string tr(std::string_view text);

// Translates the template, then replaces each "{}" by the next value (nothing once they run out).
std::string tr_fmt_values(std::string_view tmpl, std::span<const std::string> values);

template <class... Args> std::string tr_fmt(std::string_view tmpl, const Args &...args) {
  std::vector<std::string> values;
  values.reserve(sizeof...(args));
  (values.push_back(fmt::format("{}", args)), ...);
  return tr_fmt_values(tmpl, values);
}

// "ar" or "en" from the language setting; other values ask the system's preferred languages.
const char *pick_language(std::string_view setting, std::span<const std::string> system_languages);
const char *pick_language(std::string_view setting);

} // namespace yorv::app
