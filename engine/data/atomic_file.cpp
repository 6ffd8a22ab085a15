/*
 * Turns a JSON value into text before touching the disk, creates the target's missing folders, and
 * hands the text to write_file_atomic with a temporary path of its own.
 */
#include "atomic_file.h"

#include <system_error>

#include <unistd.h>

#include "whole_file.h"

namespace yorv::engine {

std::string json_pretty_text(const nlohmann::ordered_json &value) {
  // Invalid UTF-8 in a string is written as the replacement character instead of throwing, so one
  // bad byte does not block the save.
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::filesystem::path with_extension(const std::filesystem::path &target, std::string_view extension) {
  std::filesystem::path p = target;
  p.replace_extension(std::string(extension));
  return p;
}

std::filesystem::path atomic_temp_path(const std::filesystem::path &target) {
  // For process 4242, "list.json" gives "list.json.tmp.4242", so two running processes do not
  // write to the same temporary file.
  return with_extension(target, "json.tmp." + std::to_string(::getpid()));
}

Status write_text_atomic(const std::filesystem::path &target, std::string_view text) {
  const std::filesystem::path folder = target.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
      return fail(
          Error("could not create " + folder.string() + ": " + ec.message(), ErrorKind::Io, ec.value()));
  }
  return write_file_atomic(target, text, {.temp = atomic_temp_path(target)});
}

Status write_json_atomic(const std::filesystem::path &target, const nlohmann::ordered_json &value) {
  std::string text;
  try {
    text = json_pretty_text(value);
  } catch (const std::exception &e) {
    return fail(e.what());
  }
  return write_text_atomic(target, text);
}

} // namespace yorv::engine
