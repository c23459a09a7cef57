// The record of the installed files: for each file of the installed package,
// what the file system said of it (platform/file_stamp.h) at a moment when
// it was known to hold its index line's bytes, so that an update can take
// a file that still looks exactly the same as unchanged without reading it.
//
// Contract: the record (kInstalledRecord in the working folder) is tied to
// the installed index (kInstalledIndex) by that file's hash; a record whose
// hash is not the one of the installed index as it is on the disk, or that
// is missing, too long or not exactly in this form, is not used at all
// (every file is then read). ASCII text apart from the names, every line
// ended by a line feed alone, fields separated by one space, at most
// kInstalledRecordMaxBytes:
//
//   halvory-installed-files 1
//   index <blake3 of the installed index's text, 64 lower-case hex digits>
//   files <count of file lines>
//   <size> <modified> <changed> <device> <id> <blake3> <name>
//   ...                                  (exactly `files` lines)
//
// size and device are decimals without sign or leading zero, modified and
// changed the same with an optional "-", id 32 lower-case hex digits (the
// high half first), blake3 the file's hash as its index line gives it, and
// the name the rest of the line, exactly as the index spells it; no name
// twice. A line says: the file of that index line, holding `size` bytes
// whose hash is `blake3`, had this stamp.
//
// stamp_for() gives the recorded stamp of `line`'s name only when the record
// has it for exactly that line's size and hash; a file whose stamp now is
// that one has not been written since (file_stamp.h) and so still holds
// those bytes. Who writes a record must only put in a file it knows to hold
// its line's bytes at the moment of the stamp: one it just wrote and
// flushed, or one it found unchanged in the same run, whose stamp then is
// the one seen when it was found so (never a stamp taken later, which would
// vouch for whatever happened in between).
//
// read_installed_record() reads the record and the installed index from the
// current folder; write_installed_record() writes a record for the index
// whose text is `index_text` durably (durable_file.h), and
// discard_installed_record() removes it; both run with the working folder
// current. format_installed_record() and parse_installed_record() are the
// form alone; parse takes the hash the record must name. None throws but
// for a lack of memory.
#ifndef BRINDEL_LAUNCHER_INSTALLED_RECORD_H_
#define BRINDEL_LAUNCHER_INSTALLED_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "file_hash.h"
#include "package_index.h"
#include "platform/file_stamp.h"

namespace launcher {

constexpr const char* kInstalledRecordFormatLine = "halvory-installed-files 1";
// A file line is at most about 190 bytes beyond its name, an index line
// about 110: twice the index's limit holds the record of any index.
constexpr std::size_t kInstalledRecordMaxBytes = 2 * kPackageIndexMaxBytes;

struct RecordedFile {
  std::string name;
  FileHash hash{};
  platform::FileStamp stamp;  // its size is the file's size
};

class InstalledRecord {
 public:
  // False, adding nothing, for a name the record has already.
  bool add(RecordedFile file);
  const std::vector<RecordedFile>& files() const { return files_; }
  const platform::FileStamp* stamp_for(const IndexEntry& line) const;

 private:
  std::vector<RecordedFile> files_;
  std::unordered_map<std::string, std::size_t> by_name_;
};

// The files an update found unchanged, by their index names, each with the
// stamp it had when it was found so.
using UnchangedFiles = std::unordered_map<std::string, platform::FileStamp>;

FileHash index_text_hash(std::string_view index_text);

std::string format_installed_record(const FileHash& index_hash, const InstalledRecord& record);
std::optional<InstalledRecord> parse_installed_record(std::string_view text,
                                                      const FileHash& index_hash);

std::optional<InstalledRecord> read_installed_record();
bool write_installed_record(const std::string& index_text, const InstalledRecord& record);
void discard_installed_record();

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_INSTALLED_RECORD_H_
