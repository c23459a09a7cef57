/*
 * Appends lines to a log file whose path sits in one process-wide record, and cuts the file down
 * when it has grown too large. A session sets the path and its end clears it, so two sessions must
 * not overlap. support_log() holds the record's mutex through the append and any trimming, while
 * append_to_log() takes no lock itself.
 */
#include "support_log.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>

#include "fixed_names.h"

namespace launcher {

namespace {

namespace fs = std::filesystem;

struct Current {
  std::mutex mutex;
  std::optional<fs::path> file;  // while a session lives
};

// A function-local static is built once, on first use, even when several threads arrive together.
Current& current() {
  static Current log;
  return log;
}

// Where the kept half starts: the first whole line in the newer half.
std::size_t newer_half_start(const std::string& text) {
  const std::size_t half = text.size() / 2;
  if (half == 0 || text[half - 1] == '\n')
    return half;
  // With "ab\ncd\nef\n", half is 4, inside "cd"; the next line feed is at 5, so "ef\n" is kept
  // from 6. Without a later line feed nothing is kept.
  const std::size_t line_end = text.find('\n', half);
  return line_end == std::string::npos ? text.size() : line_end + 1;
}

// Empty optional and empty text differ: trim() must not replace an unreadable log with an empty
// one.
std::optional<std::string> read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad())
    return std::nullopt;
  return text;
}

void trim(const fs::path& file) {
  const std::optional<std::string> text = read_whole(file);
  if (!text)
    return;
  fs::path newer = file;
  newer += kPartialSuffix;
  {
    std::ofstream out(newer, std::ios::binary | std::ios::trunc);
    const std::size_t start = newer_half_start(*text);
    out.write(text->data() + start, static_cast<std::streamsize>(text->size() - start));
    // Closing flushes, so the test below also sees a write that fails only then.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(newer, ignored);
      return;
    }
  }
  std::error_code error;
  fs::rename(newer, file, error);
  if (error)
    fs::remove(newer, error);
}

}  // namespace

SupportLogSession::SupportLogSession(const fs::path& file) {
  std::error_code error;
  fs::path absolute = fs::absolute(file, error);
  const std::lock_guard<std::mutex> lock(current().mutex);
  current().file = error ? file : absolute;
}

SupportLogSession::~SupportLogSession() {
  const std::lock_guard<std::mutex> lock(current().mutex);
  current().file.reset();
}

void support_log(const std::string& line) {
  const std::lock_guard<std::mutex> lock(current().mutex);
  if (current().file)
    append_to_log(*current().file, line);
}

void append_to_log(const fs::path& file, const std::string& line) {
  {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out)
      return;
    // One write, so that another writer's line cannot land inside this one.
    const std::string whole = line + '\n';
    out.write(whole.data(), static_cast<std::streamsize>(whole.size()));
  }
  // The stream's scope has ended, so the size includes the new line.
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (!error && size > kSupportLogMaxBytes)
    trim(file);
}

}  // namespace launcher
