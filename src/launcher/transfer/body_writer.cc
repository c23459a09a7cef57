#include "body_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "util/panic.h"

namespace launcher {

namespace {

// The kept bytes are handed to the check in pieces of this size.
constexpr std::size_t kKeptPieceBytes = 1024 * 1024;

long response_status(CURL* transfer) {
  long status = 0;
  if (curl_easy_getinfo(transfer, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
    return 0;
  return status;
}

// The length the answer declares for its body; nothing when it declares none.
std::optional<std::uint64_t> declared_length(const DownloadTarget& target) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(target.transfer, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
      length < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(length);
}

// Only a declared length is known before the body; a body without one is
// stopped by the disk itself, if at all. The check learns what the whole
// file will be.
std::optional<DiskShortage> declared_length_shortage(DownloadTarget& target, std::uint64_t kept) {
  const std::optional<std::uint64_t> length = declared_length(target);
  if (!length)
    return std::nullopt;
  if (target.check != nullptr) {
    if (Refusal refusal = target.check->expect_size(kept + *length)) {
      target.check_refusal = std::move(*refusal);
      return std::nullopt;
    }
  }
  return check_free_space(std::filesystem::path(target.path).parent_path(), *length,
                          target.free_space);
}

void open_partial(DownloadTarget& target, const char* mode) {
  target.file.reset(std::fopen(target.partial_path.c_str(), mode));
  if (!target.file)
    PANIC();
  target.partial_created = true;
}

// A whole file: whatever was kept goes, the record first, so that no record
// ever names bytes of another file.
void start_part(DownloadTarget& target) {
  std::remove(resume_record_path(target.partial_path).c_str());
  open_partial(target, "wb");
  target.part_bytes = 0;
  target.server_file = server_file_of(target.transfer);
  if (target.server_file && !write_resume_record(target.partial_path, *target.server_file))
    target.server_file.reset();
}

// The check sees the whole file, so the kept bytes go to it before the rest
// does. False when they cannot be read (`start_over` is then set) or the
// check refuses them. The reader is closed on return, before the part is
// appended to or removed: Windows cannot make a file anew under a name that
// a handle still holds.
bool show_kept_bytes_to_check(DownloadTarget& target) {
  const util::FileStream kept(std::fopen(target.partial_path.c_str(), "rb"));
  std::vector<char> piece(kKeptPieceBytes);
  std::uint64_t left = target.resume->kept;
  while (kept && left > 0) {
    const std::size_t want = left < piece.size() ? static_cast<std::size_t>(left) : piece.size();
    if (std::fread(piece.data(), 1, want, kept.get()) != want)
      break;
    if (Refusal refusal = target.check->accept(piece.data(), want)) {
      target.check_refusal = refusal->empty() ? "the kept part was refused" : std::move(*refusal);
      return false;
    }
    left -= want;
  }
  target.start_over = left > 0;
  return left == 0;
}

// The rest of a kept part: appended, once it is known to be exactly that.
bool continue_part(DownloadTarget& target) {
  if (!target.resume) {
    target.refused_status = kPartialContentStatus;  // a range nobody asked for
    return false;
  }
  if (!range_fits(target.transfer, *target.resume)) {
    target.start_over = true;
    return false;
  }
  target.shortage = declared_length_shortage(target, target.resume->kept);
  if (target.shortage || !target.check_refusal.empty())
    return false;
  if (target.check != nullptr) {
    target.kept_shown = true;
    if (!show_kept_bytes_to_check(target))
      return false;
  }
  open_partial(target, "ab");
  target.server_file = target.resume->file;
  target.part_bytes = target.resume->kept;
  target.resumed_from = target.resume->kept;
  return true;
}

// Decides, at the first byte of the body, where it goes; false refuses it.
bool start_body(DownloadTarget& target) {
  const long status = response_status(target.transfer);
  if (status == kPartialContentStatus)
    return continue_part(target);
  if (!is_success_status(status)) {
    // A redirect or other non-2xx body is not the file that was asked for.
    target.refused_status = status;
    return false;
  }
  target.shortage = declared_length_shortage(target, 0);
  if (target.shortage || !target.check_refusal.empty())
    return false;
  start_part(target);
  return true;
}

}  // namespace

std::optional<std::string> keep_download(DownloadTarget& target) {
  if (!target.partial_created) {
    if (target.check == nullptr)
      return std::nullopt;
    // A checked file is exactly what its check approves, so an empty one
    // replaces an earlier file too.
    open_partial(target, "wb");
  }
  // fclose flushes, so a full disk can show up only here.
  if (!util::close_checked(std::move(target.file)))
    return "cannot write " + target.partial_path + ": " + std::strerror(errno);
  if (target.server_file && target.part_bytes != target.server_file->size) {
    return std::to_string(target.part_bytes) + " bytes arrived of the server's " +
           std::to_string(target.server_file->size);
  }
  if (target.check != nullptr) {
    if (Refusal refusal = target.check->approve()) {
      target.check_refusal = refusal->empty() ? "the body was refused" : *refusal;
      return target.check_refusal;
    }
  }
  std::error_code failure;
  // std::filesystem::rename replaces an existing target on every platform,
  // which std::rename does not do on Windows.
  std::filesystem::rename(target.partial_path, target.path, failure);
  if (failure)
    return "cannot replace " + std::string(target.path) + ": " + failure.message();
  std::remove(resume_record_path(target.partial_path).c_str());
  target.partial_created = false;
  return std::nullopt;
}

std::uint64_t drop_download(DownloadTarget& target, bool keep_for_later) {
  target.file.reset();
  const bool untouched = !target.partial_created;
  target.partial_created = false;
  if (keep_for_later && untouched)
    return target.resume ? target.resume->kept : 0;
  if (keep_for_later && target.server_file)
    return target.part_bytes < target.server_file->size ? target.part_bytes : 0;
  forget_part(target.partial_path);
  return 0;
}

}  // namespace launcher

std::size_t write_body_to_file(char* data, std::size_t size, std::size_t count, void* user_data) {
  auto* target = static_cast<launcher::DownloadTarget*>(user_data);
  if (target == nullptr)
    PANIC();
  // libcurl may call with no data for an empty body; that must not make a
  // file that would then replace the target with nothing.
  if (size == 0 || count == 0)
    return 0;
  // The body of an error answer is read to its end and dropped, so that the
  // connection can carry the run's next request; a long one is not waited for.
  if (target->refused_status >= launcher::kFirstErrorStatus) {
    target->dropped_bytes += size * count;
    return target->dropped_bytes <= launcher::kDroppedErrorBodyBytes ? size * count : 0;
  }
  if (!target->file && !launcher::start_body(*target))
    return target->refused_status >= launcher::kFirstErrorStatus
               ? write_body_to_file(data, size, count, user_data)
               : 0;
  // Checked before it is written, so a body beyond its limit never reaches
  // the disk.
  if (target->check != nullptr) {
    if (launcher::Refusal refusal = target->check->accept(data, size * count)) {
      target->check_refusal = refusal->empty() ? "the body was refused" : std::move(*refusal);
      return 0;
    }
  }
  const std::size_t written = std::fwrite(data, size, count, target->file.get());
  target->part_bytes += written * size;
  return written;
}
