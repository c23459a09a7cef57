// Whole-file reads for tests.
//
// Contract: file_content() returns every byte of the file, read in binary
// mode (no line-end translation on any platform), or nothing when the file
// cannot be opened (it does not exist, it is a folder, it is not readable)
// or a read fails before its end.
#ifndef BRINDEL_TESTS_SUPPORT_FILE_CONTENT_H_
#define BRINDEL_TESTS_SUPPORT_FILE_CONTENT_H_

#include <filesystem>
#include <optional>
#include <string>

namespace test_support {

std::optional<std::string> file_content(const std::filesystem::path& path);

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_FILE_CONTENT_H_
