/*
 * Turns the user's scanner settings and a finished file into an argument list and runs it as a
 * child process without a shell. virus_scan_command settles the program first and then the
 * arguments, and gives none when no program is found. One entry point starts the child and drops
 * the outcome; the other waits and maps the process result to a ScanResult.
 */
#include "virus_scan.h"

#include "process.h"
#include "text_util.h"

namespace yorv::engine {

namespace fs = std::filesystem;

namespace {

// Shell-like words: blanks separate, '...' is literal, "..." groups with \" and \\ escapes, a backslash
// outside quotes takes the next character. Nothing is expanded.
std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::string cur;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (is_ascii_space(c)) {
      if (in_word)
        words.push_back(std::move(cur));
      cur.clear();
      in_word = false;
      continue;
    }
    // Set at the first character that is not blank, even an opening quote, so '' on its own still
    // yields an empty argument.
    in_word = true;
    if (c == '\'') {
      auto end = text.find('\'', i + 1);
      cur.append(text.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
      // i lands on the closing quote and the loop's ++i steps over it; an unclosed quote takes
      // everything to the end.
      i = end == std::string_view::npos ? text.size() : end;
    } else if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
          ++i;
        cur += text[i];
      }
    } else if (c == '\\' && i + 1 < text.size()) {
      cur += text[++i];
    } else {
      cur += c;
    }
  }
  if (in_word)
    words.push_back(std::move(cur));
  return words;
}

std::string replace_all(std::string s, std::string_view what, std::string_view with) {
  // Stepping over the inserted text keeps a path such as /d/[File].zip from being expanded again:
  // after an insertion at 0 the search resumes at 13.
  for (std::size_t pos = 0; (pos = s.find(what, pos)) != std::string::npos; pos += with.size())
    s.replace(pos, what.size(), with);
  return s;
}

} // namespace

std::optional<std::vector<std::string>> virus_scan_command(const fs::path &file, std::string_view program,
                                                           std::string_view args) {
  // The path stays one argument with its own bytes; a relative one never reads as an option.
  std::string path = file.string();
  if (!path.empty() && path.front() == '-')
    path = "./" + path;

  std::string_view prog = trim_ascii_space(program);
  // With no program set, args is ignored as well.
  if (prog.empty()) {
    auto clamscan = find_on_path("clamscan");
    if (!clamscan)
      return std::nullopt;
    return std::vector<std::string>{clamscan->string(), path};
  }
  while (!prog.empty() && prog.front() == '"')
    prog.remove_prefix(1);
  while (!prog.empty() && prog.back() == '"')
    prog.remove_suffix(1);
  auto exe = find_on_path(prog);
  if (!exe)
    return std::nullopt;

  std::vector<std::string> argv{exe->string()};
  constexpr std::string_view placeholder = "[File]";
  // Tested on the whole text, so the path is either put in at each placeholder or appended once,
  // never both.
  bool has_placeholder = args.find(placeholder) != std::string_view::npos;
  for (auto &word : split_words(args))
    argv.push_back(has_placeholder ? replace_all(std::move(word), placeholder, path) : std::move(word));
  if (!has_placeholder)
    argv.push_back(path);
  return argv;
}

void virus_scan_file(const fs::path &file, std::string_view program, std::string_view args) {
  auto argv = virus_scan_command(file, program, args);
  if (!argv)
    return;
  ProcessSpec spec;
  spec.argv = std::move(*argv);
  (void)start_detached(spec);
}

ScanResult virus_scan_file_and_wait(const fs::path &file, std::string_view program, std::string_view args,
                                    std::chrono::milliseconds timeout) {
  auto argv = virus_scan_command(file, program, args);
  if (!argv)
    return ScanResult::NotStarted;
  ProcessSpec spec;
  spec.argv = std::move(*argv);
  // When this runs out the child's process group is killed, and the result has timed_out set,
  // which ends as Failed.
  spec.timeout = timeout;
  auto r = run_process(spec);
  if (!r)
    return ScanResult::NotStarted;
  return r->succeeded() ? ScanResult::Clean : ScanResult::Failed;
}

} // namespace yorv::engine
