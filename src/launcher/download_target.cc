#include "download_target.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "util/panic.h"

namespace launcher {

namespace {

long response_status(CURL* transfer) {
  long status = 0;
  if (curl_easy_getinfo(transfer, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
    return 0;
  return status;
}

// Only a declared length is known before the body; a body without one is
// stopped by the disk itself, if at all.
std::optional<DiskShortage> declared_length_shortage(const DownloadTarget& target) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(target.transfer, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
      length < 0) {
    return std::nullopt;
  }
  return check_free_space(std::filesystem::path(target.path).parent_path(),
                          static_cast<std::uint64_t>(length));
}

void create_partial(DownloadTarget& target) {
  target.file.reset(std::fopen(target.partial_path.c_str(), "wb"));
  if (!target.file)
    PANIC();
  target.partial_created = true;
}

}  // namespace

bool keep_download(DownloadTarget& target, std::string& error) {
  if (!target.partial_created) {
    if (target.check == nullptr)
      return true;
    // A checked file is exactly what its check approves, so an empty one
    // replaces an earlier file too.
    create_partial(target);
  }
  // fclose flushes, so a full disk can show up only here.
  if (!util::close_checked(std::move(target.file))) {
    error = "cannot write " + target.partial_path + ": " + std::strerror(errno);
    return false;
  }
  if (target.check != nullptr && !target.check->approve(error))
    return false;
  std::error_code failure;
  // std::filesystem::rename replaces an existing target on every platform,
  // which std::rename does not do on Windows.
  std::filesystem::rename(target.partial_path, target.path, failure);
  if (failure) {
    error = "cannot replace " + std::string(target.path) + ": " + failure.message();
    return false;
  }
  target.partial_created = false;
  return true;
}

void drop_download(DownloadTarget& target) {
  target.file.reset();
  if (target.partial_created)
    std::remove(target.partial_path.c_str());
  target.partial_created = false;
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
  if (!target->file) {
    const long status = launcher::response_status(target->transfer);
    if (!launcher::is_success_status(status)) {
      // A redirect or other non-2xx body is not the file that was asked for.
      target->refused_status = status;
      return 0;
    }
    target->shortage = launcher::declared_length_shortage(*target);
    if (target->shortage)
      return 0;
    launcher::create_partial(*target);
  }
  // Checked before it is written, so a body beyond its limit never reaches
  // the disk.
  if (target->check != nullptr &&
      !target->check->accept(data, size * count, target->check_refusal)) {
    if (target->check_refusal.empty())
      target->check_refusal = "the body was refused";
    return 0;
  }
  return std::fwrite(data, size, count, target->file.get());
}
