// Changing an installed file the way a participant's editor may: other bytes
// of the same size, with the modification time put back, so that only the
// change time and the bytes tell.
//
// Contract: rewrite_keeping_mtime() writes `content` over the file at `path`
// in place (same file, same identity) and sets its modification time back to
// what it was, to the nanosecond (utimensat); std::runtime_error when any
// step fails. POSIX only.
#ifndef BRINDEL_TESTS_SUPPORT_FILE_EDIT_H_
#define BRINDEL_TESTS_SUPPORT_FILE_EDIT_H_

#include <filesystem>
#include <string>

namespace test_support {

void rewrite_keeping_mtime(const std::filesystem::path& path, const std::string& content);

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_FILE_EDIT_H_
