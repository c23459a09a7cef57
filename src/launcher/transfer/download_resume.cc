/*
 * Keeps and judges the record that ties a partial file to one version of the server's file. The
 * record is two lines of text, the validator and then the size, each after its key and ended by a
 * line feed. write_resume_record() and read_resume_record() must agree on that form to the byte.
 * resume_point() joins the record with the part's length on disk, and range_fits() then holds the
 * server's 206 answer against that point.
 */
#include "download_resume.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "fixed_names.h"
#include "http_answer.h"
#include "util/file_stream.h"

namespace launcher {

namespace {

constexpr const char* kValidatorKey = "validator ";
constexpr const char* kSizeKey = "size ";
// A good record is far shorter; reading stops here.
constexpr std::size_t kLongestRecord = kLongestValidator + 64;

// Reads the decimal number at `at` in `text`, moving `at` past it; false
// when there is none or it does not fit.
bool read_number(const std::string& text, std::size_t& at, std::uint64_t& number) {
  const std::size_t start = at;
  number = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const auto digit = static_cast<std::uint64_t>(text[at] - '0');
    // Tested before multiplying, so the number never wraps. After 1844674407370955161 a last digit
    // 5 still fits and gives UINT64_MAX, while a 6 is refused.
    if (number > (UINT64_MAX - digit) / 10)
      return false;
    number = number * 10 + digit;
  }
  return at > start;
}

// Moves `at` only on a match. `at` must not lie beyond the end of `text`, where compare() throws;
// at the very end it just finds no match.
bool read_expected(const std::string& text, std::size_t& at, const std::string& expected) {
  if (text.compare(at, expected.size(), expected) != 0)
    return false;
  at += expected.size();
  return true;
}

std::optional<std::string> read_small_file(const std::string& path) {
  const util::FileStream file(std::fopen(path.c_str(), "rb"));
  if (!file)
    return std::nullopt;
  // Room for one byte more than allowed tells a file of exactly kLongestRecord bytes from a longer
  // one.
  std::string content(kLongestRecord + 1, '\0');
  content.resize(std::fread(content.data(), 1, content.size(), file.get()));
  if (std::ferror(file.get()) != 0 || content.size() > kLongestRecord)
    return std::nullopt;
  return content;
}

}  // namespace

std::string resume_record_path(const std::string& partial_path) {
  return partial_path + kResumeRecordSuffix;
}

std::optional<ServerFile> server_file_of(CURL* transfer) {
  curl_off_t length = -1;
  // libcurl gives -1 for a length the answer did not declare, so this refuses unknown and empty
  // alike.
  if (curl_easy_getinfo(transfer, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
      length <= 0) {
    return std::nullopt;
  }
  const std::optional<std::string> validator = validator_of(transfer);
  if (!validator)
    return std::nullopt;
  return ServerFile{*validator, static_cast<std::uint64_t>(length)};
}

bool write_resume_record(const std::string& partial_path, const ServerFile& file) {
  const std::string path = resume_record_path(partial_path);
  util::FileStream out(std::fopen(path.c_str(), "wb"));
  const std::string record =
      kValidatorKey + file.validator + "\n" + kSizeKey + std::to_string(file.size) + "\n";
  const bool written =
      out && std::fwrite(record.data(), 1, record.size(), out.get()) == record.size();
  // Buffered bytes may fail to reach the disk only at closing, so the close counts as part of the
  // write.
  if (written && util::close_checked(std::move(out)))
    return true;
  std::remove(path.c_str());
  return false;
}

std::optional<ServerFile> read_resume_record(const std::string& partial_path) {
  const std::optional<std::string> record = read_small_file(resume_record_path(partial_path));
  if (!record)
    return std::nullopt;
  std::size_t at = 0;
  if (!read_expected(*record, at, kValidatorKey))
    return std::nullopt;
  const std::size_t line_end = record->find('\n', at);
  if (line_end == std::string::npos)
    return std::nullopt;
  ServerFile file{record->substr(at, line_end - at), 0};
  at = line_end + 1;
  // The order matters, as each read goes on where the one before stopped. `at` must end at the
  // record's size, so a missing last line feed or anything after it spoils the record.
  if (!is_plain_validator(file.validator) || !read_expected(*record, at, kSizeKey) ||
      !read_number(*record, at, file.size) || !read_expected(*record, at, "\n") ||
      at != record->size() || file.size == 0) {
    return std::nullopt;
  }
  return file;
}

std::optional<ResumePoint> resume_point(const std::string& partial_path) {
  std::optional<ServerFile> file = read_resume_record(partial_path);
  if (!file)
    return std::nullopt;
  std::error_code failure;
  const std::uintmax_t kept = std::filesystem::file_size(partial_path, failure);
  // A part as long as the file or longer leaves no rest to ask for, and a missing part shows as a
  // failure here.
  if (failure || kept == 0 || kept >= file->size)
    return std::nullopt;
  return ResumePoint{std::move(*file), static_cast<std::uint64_t>(kept)};
}

bool range_fits(CURL* transfer, const ResumePoint& point) {
  const std::optional<std::string> text = header_value(transfer, "Content-Range");
  const std::optional<ContentRange> range =
      text ? parse_content_range(*text) : std::optional<ContentRange>();
  // With 400 bytes kept of 1000, only the range 400 to 999 of 1000 passes, and a declared length
  // must then be 600.
  if (!range || range->first != point.kept || range->last + 1 != point.file.size ||
      range->total != point.file.size) {
    return false;
  }
  curl_off_t length = -1;
  if (curl_easy_getinfo(transfer, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0 && static_cast<std::uint64_t>(length) != point.file.size - point.kept) {
    return false;
  }
  // A recorded date cannot be compared with an ETag, so the test is left out for it.
  if (is_strong_etag(point.file.validator)) {
    const std::optional<std::string> etag = header_value(transfer, "ETag");
    if (etag && *etag != point.file.validator)
      return false;
  }
  return true;
}

std::uint64_t kept_part_bytes(const char* target_path) {
  const std::optional<ResumePoint> point = resume_point(std::string(target_path) + kPartialSuffix);
  return point ? point->kept : 0;
}

void forget_part(const std::string& partial_path) {
  // The record goes first: should removing the part then fail, the part is left without a record
  // and resume_point() will not go on from it.
  std::remove(resume_record_path(partial_path).c_str());
  std::remove(partial_path.c_str());
}

}  // namespace launcher
