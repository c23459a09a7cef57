// What lets a broken-off download go on where it stopped: the part it kept
// ("NAME.part") and, beside it, a small record of which file on the server
// that part is the beginning of ("NAME.part" plus kResumeRecordSuffix).
//
// Contract:
// - A ServerFile names one version of a file on the server: its validator (a
//   strong ETag, or else its Last-Modified date, exactly as the server wrote
//   it) and its full size. server_file_of() reads them from the headers of a
//   whole-file answer; nothing when the answer gives no usable validator
//   (none, or only a weak ETag and no date) or no length, or a length of 0:
//   such a download cannot go on later and is started over.
// - write_resume_record() stores a ServerFile beside the part; false when it
//   could not (then no record is left). read_resume_record() gives it back;
//   nothing when the record is missing, cut short, garbled, or names what no
//   server sends (a validator with control characters or longer than
//   kLongestValidator, a size of 0): a bad record only costs a new start.
// - resume_point() is where a download into `partial_path` may go on: its
//   record and the length of the part, when the record is good and the part
//   holds at least one byte and less than the whole file.
// - range_fits() tells whether the 206 answer of `transfer` is exactly the
//   rest after `point`: its Content-Range starts at the kept length, ends at
//   the file's last byte and gives the recorded size as the total, its
//   declared length (where it has one) is that of the rest, and its ETag,
//   where it gives one and the record holds an ETag, is the recorded one.
// - kept_part_bytes() is the length of the part a next download of
//   `target_path` would go on from, 0 when it would start over.
// - forget_part() removes the part and its record, whichever exist.
#ifndef BRINDEL_LAUNCHER_DOWNLOAD_RESUME_H_
#define BRINDEL_LAUNCHER_DOWNLOAD_RESUME_H_

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "http_answer.h"

namespace launcher {

// The status of an answer that carries a range of the file.
constexpr long kPartialContentStatus = 206;

struct ServerFile {
  std::string validator;  // what If-Range is given
  std::uint64_t size = 0;
};

struct ResumePoint {
  ServerFile file;
  std::uint64_t kept = 0;  // bytes in the part, all of them the file's first
};

std::string resume_record_path(const std::string& partial_path);

std::optional<ServerFile> server_file_of(CURL* transfer);

bool write_resume_record(const std::string& partial_path, const ServerFile& file);
std::optional<ServerFile> read_resume_record(const std::string& partial_path);

std::optional<ResumePoint> resume_point(const std::string& partial_path);
bool range_fits(CURL* transfer, const ResumePoint& point);

std::uint64_t kept_part_bytes(const char* target_path);
void forget_part(const std::string& partial_path);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_DOWNLOAD_RESUME_H_
