// A file written front to back that can go back to fill in what was only
// known later: a zip entry's local header once its data is written.
//
// Contract: the constructor creates `file` (or empties it) for writing only;
// the descriptor is closed by close() or the destructor, whatever happens.
// append() adds bytes at the end, buffered; position() is the file's length
// with them. overwrite() replaces bytes already appended (it may not reach
// past the end); truncate() cuts the file back to `length` (at most its
// length) and goes on appending there. close() writes out what is buffered;
// a file is complete only once it has returned. Every failure throws
// PublishError naming the file and the cause.
#ifndef BRINDEL_TOOLS_PUBLISH_OUTPUT_FILE_H_
#define BRINDEL_TOOLS_PUBLISH_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace publish {

class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& file);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void append(const void* data, std::size_t size);
  void append(const std::string& bytes) { append(bytes.data(), bytes.size()); }
  std::uint64_t position() const { return written_ + buffer_.size(); }
  void overwrite(std::uint64_t offset, const std::string& bytes);
  void truncate(std::uint64_t length);
  void close();

 private:
  void flush();
  [[noreturn]] void fail(const std::string& what) const;

  std::filesystem::path file_;
  int descriptor_ = -1;
  std::vector<unsigned char> buffer_;
  // The bytes already handed to the system, all at the file's start.
  std::uint64_t written_ = 0;
};

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_OUTPUT_FILE_H_
