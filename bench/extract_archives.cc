// Makes the two zip archives the extraction benchmark unpacks:
//
//   extract_bench_archives small <zip> <file-count>   many small files in 100 folders
//   extract_bench_archives large <zip> <MiB>          one large file
//
// The content is pseudo-random text drawn from 64 characters, so it deflates
// to about three quarters, like game data rather than like noise or zeros.
#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes a zip through libarchive, one entry at a time, from generated text. A single generator
// and a single 1 MiB block serve all entries, so the text runs on from one file to the next
// instead of repeating, while equal arguments give equal content on each run. Any libarchive error
// ends the process.
struct WriterFree {
  void operator()(archive* writer) const { archive_write_free(writer); }
};
struct EntryFree {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};
using Writer = std::unique_ptr<archive, WriterFree>;

// Warnings pass, since libarchive's codes fall with severity: only those below ARCHIVE_WARN,
// ARCHIVE_FAILED and ARCHIVE_FATAL, exit.
void check(int status, archive* writer) {
  if (status < ARCHIVE_WARN) {
    std::fprintf(stderr, "extract_bench_archives: %s\n", archive_error_string(writer));
    std::exit(1);
  }
}

class Text {
 public:
  void fill(std::vector<char>& block) {
    static const char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 \n";
    for (char& c : block) {
      state_ ^= state_ << 13;
      state_ ^= state_ >> 7;
      state_ ^= state_ << 17;
      // The low six bits index exactly the 64 characters, so the string's closing NUL is never
      // picked.
      c = kAlphabet[state_ & 63];
    }
  }

 private:
  // Must not be zero: the xorshift steps would then yield zero forever.
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

Writer open_zip(const char* path) {
  Writer writer(archive_write_new());
  check(archive_write_set_format_zip(writer.get()), writer.get());
  check(archive_write_open_filename(writer.get(), path), writer.get());
  return writer;
}

void add_file(archive* writer, const std::string& path, std::int64_t size, Text& text,
              std::vector<char>& block) {
  std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
  archive_entry_set_pathname(entry.get(), path.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_size(entry.get(), size);
  // A fixed time keeps the entry independent of when the archive is made.
  archive_entry_set_mtime(entry.get(), 1700000000, 0);
  check(archive_write_header(writer, entry.get()), writer);
  for (std::int64_t left = size; left > 0;) {
    const std::size_t chunk = static_cast<std::size_t>(
        std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
    text.fill(block);
    if (archive_write_data(writer, block.data(), chunk) != static_cast<la_ssize_t>(chunk)) {
      // A short count is not an error code and would pass the check, so a fatal status is handed
      // in instead.
      check(ARCHIVE_FATAL, writer);
    }
    left -= static_cast<std::int64_t>(chunk);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "small") != 0 && std::strcmp(argv[1], "large") != 0)) {
    std::fprintf(stderr, "usage: %s small|large <zip> <count|MiB>\n", argv[0]);
    return 2;
  }
  const long amount = std::atol(argv[3]);
  Writer writer = open_zip(argv[2]);
  Text text;
  std::vector<char> block(1 << 20);
  if (std::strcmp(argv[1], "small") == 0) {
    for (long i = 0; i < amount; ++i) {
      const std::string path =
          "package/dir" + std::to_string(i % 100) + "/file" + std::to_string(i) + ".txt";
      // Sizes run from 200 to 3999 bytes: file 0 gets 200, file 1 gets 200 + 7919 % 3800 = 519.
      add_file(writer.get(), path, 200 + (i * 7919) % 3800, text, block);
    }
  } else {
    add_file(writer.get(), "package/pak0.pak", static_cast<std::int64_t>(amount) << 20, text,
             block);
  }
  // Closing writes the zip's central directory; done here because the deleter drops its status.
  check(archive_write_close(writer.get()), writer.get());
  return 0;
}
