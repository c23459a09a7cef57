// The package archive and its index: what ZipWriter writes, what describe_zip
// reads from any zip, and the check that holds one to the other.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <random>

#include "describe_zip.h"
#include "file_content.h"
#include "file_hash.h"
#include "index_check.h"
#include "package_archive.h"
#include "publish_error.h"
#include "temp_dir.h"
#include "zip_directory.h"
#include "zip_headers.h"
#include "zip_maker.h"
#include "zip_writer.h"

namespace fs = std::filesystem;
using launcher::IndexEntry;
using test_support::file_content;

namespace {

// Zip uses the same CRC-32 as zlib, so zlib gives the expected value straight from the content.
// Empty content gives 0. The length is cast to uInt, so the content must be under 4 GiB.
std::uint32_t crc_of(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

launcher::FileHash hash_of(const std::string& bytes) {
  launcher::FileHasher hasher;
  hasher.update(bytes.data(), bytes.size());
  return hasher.finish().hash;
}

// The seed is fixed and the standard defines the generator's sequence, so the bytes are the same
// on each run. They have no pattern for deflate to use, which makes a file of them the case that
// is stored.
std::string random_bytes(std::size_t size) {
  std::mt19937 generator(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// Starts at the highest byte and shifts each lower one in: the bytes 50 4B 03 04 give 0x04034b50.
// The width may be up to 8. at() throws past the end of the archive, so a wrong offset fails the
// test instead of reading stray memory.
std::uint64_t little_endian(const std::string& bytes, std::uint64_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::uint64_t>(i)));
  }
  return value;
}

// The fields that differ, by name; empty when the two entries are alike.
std::string differences(const IndexEntry& a, const IndexEntry& b) {
  // Gathers names instead of returning a bool, so a failed comparison tells which fields are
  // wrong, for example " offset crc32".
  std::string out;
  if (a.name != b.name)
    out += " name";
  if (a.kind != b.kind)
    out += " kind";
  if (a.mode != b.mode)
    out += " mode";
  if (a.offset != b.offset)
    out += " offset";
  if (a.compressed != b.compressed)
    out += " compressed";
  if (a.method != b.method)
    out += " method";
  if (a.crc32 != b.crc32)
    out += " crc32";
  if (a.size != b.size)
    out += " size";
  if (a.hash != b.hash)
    out += " hash";
  return out;
}

void expect_same_index(const launcher::PackageIndex& read, const launcher::PackageIndex& written) {
  EXPECT_EQ(read.unpacked, written.unpacked);
  // Returns from this helper if the counts differ, since the loop indexes both lists with one
  // counter. The calling test goes on after that.
  ASSERT_EQ(read.entries.size(), written.entries.size());
  for (std::size_t i = 0; i < read.entries.size(); ++i) {
    EXPECT_EQ(differences(read.entries[i], written.entries[i]), "") << written.entries[i].name;
  }
}

class PublishZipTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& content) const {
    const fs::path file = root_ / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

  // A small package: a folder, a file that deflates, one that does not, an
  // empty one and a text.
  launcher::PackageIndex write_sample(const fs::path& archive) const {
    // The order of these calls is the order of the entries in the archive and the index, and the
    // table in the header test follows it line by line. finish() comes before the index is taken.
    publish::ZipWriter zip(archive);
    // The name is given without a slash; the archive and the index show it as "top/".
    zip.add_folder("top");
    // The nested write() creates the source file before add_file is entered. The last argument
    // marks the entry executable, which gives it 0755 instead of 0644.
    zip.add_file("top/client.exe", write("client.exe", std::string(50000, 'c') + "end"), true);
    zip.add_file("top/noise.bin", write("noise.bin", noise_), false);
    zip.add_file("top/empty.txt", write("empty.txt", ""), false);
    zip.add_text("top/Version.txt", "7\n");
    zip.finish();
    return zip.index();
  }

  const test_support::TempDir temp_;
  const fs::path root_ = temp_.path();
  // Kept as a member so that the file written by write_sample and the content expected of it are
  // the same bytes.
  const std::string noise_ = random_bytes(30000);
};

TEST_F(PublishZipTest, EveryLocalHeaderCarriesWhatItsIndexEntrySays) {
  const fs::path archive = root_ / "package.zip";
  const launcher::PackageIndex index = write_sample(archive);
  const std::string bytes = file_content(archive).value();

  struct Expected {
    std::string name;
    IndexEntry::Kind kind;
    unsigned mode;
    unsigned method;
    std::string content;
  };
  // Method 8 is deflate and 0 is stored. The 50003 bytes of the client shrink well; the noise does
  // not, and neither can an empty file or the two bytes of "7\n".
  const std::vector<Expected> expected = {
      {"top/", IndexEntry::Kind::kFolder, 0755, 0, ""},
      {"top/client.exe", IndexEntry::Kind::kFile, 0755, 8, std::string(50000, 'c') + "end"},
      {"top/noise.bin", IndexEntry::Kind::kFile, 0644, 0, noise_},
      {"top/empty.txt", IndexEntry::Kind::kFile, 0644, 0, ""},
      {"top/Version.txt", IndexEntry::Kind::kFile, 0644, 0, "7\n"},
  };
  ASSERT_EQ(index.entries.size(), expected.size());
  std::uint64_t unpacked = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const IndexEntry& entry = index.entries[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(entry.name, expected[i].name);
    EXPECT_EQ(entry.kind, expected[i].kind);
    EXPECT_EQ(entry.mode, expected[i].mode);
    EXPECT_EQ(entry.method, expected[i].method) << "deflated only where that pays";
    EXPECT_EQ(entry.size, expected[i].content.size());
    EXPECT_EQ(entry.crc32, crc_of(expected[i].content));
    EXPECT_EQ(entry.hash, hash_of(expected[i].content));
    // A deflated entry must be strictly smaller, since equal size would have been a reason to
    // store it. A stored entry has the same size in both fields.
    if (entry.method == 8) {
      EXPECT_LT(entry.compressed, entry.size);
    }
    if (entry.method == 0) {
      EXPECT_EQ(entry.compressed, entry.size);
    }
    unpacked += entry.size;
    // The local header at the entry's offset, read here field by field.
    EXPECT_EQ(little_endian(bytes, entry.offset, 4), 0x04034b50u);
    // Bit 3 of the flags would mean that the CRC-32 and sizes follow the data. With it clear, the
    // header fields at offsets 14, 18 and 22 must hold the real values, which the next checks rely
    // on.
    EXPECT_EQ(little_endian(bytes, entry.offset + 6, 2) & 0x8u, 0u) << "no data descriptor";
    EXPECT_EQ(little_endian(bytes, entry.offset + 8, 2), entry.method);
    EXPECT_EQ(little_endian(bytes, entry.offset + 14, 4), entry.crc32);
    EXPECT_EQ(little_endian(bytes, entry.offset + 18, 4), entry.compressed);
    EXPECT_EQ(little_endian(bytes, entry.offset + 22, 4), entry.size);
    // The name starts right after the 30 fixed bytes, and its length stands at offset 26.
    EXPECT_EQ(bytes.substr(entry.offset + 30, little_endian(bytes, entry.offset + 26, 2)),
              entry.name);
  }
  // The total counts unpacked sizes: 50003 + 30000 + 0 + 2 = 80005 bytes.
  EXPECT_EQ(index.unpacked, unpacked);
  // Reads the finished file without the writer's help and must arrive at the same index, offsets
  // and hashes included.
  expect_same_index(publish::describe_zip(archive, publish::DataDescriptors::kRefused), index);
  EXPECT_NO_THROW(publish::check_archive_index(archive, index));
}

TEST_F(PublishZipTest, DescribesZipsWithDataDescriptorsFromTheCentralDirectory) {
  const fs::path archive = root_ / "libarchive.zip";
  const std::string data = std::string(20000, 'd') + "tail";
  test_support::write_zip(
      archive, {test_support::folder_entry("a/"), test_support::file_entry("a/run", data, 0755),
                test_support::file_entry("a/note.txt", "note", 0600)});
  // Without the second argument data descriptors are accepted. The exact sizes and CRC-32 are
  // still expected here, while the same file is refused further down.
  const launcher::PackageIndex index = publish::describe_zip(archive);
  ASSERT_EQ(index.entries.size(), 3u);
  EXPECT_EQ(index.entries[0].name, "a/");
  EXPECT_TRUE(index.entries[0].is_folder());
  EXPECT_EQ(index.entries[0].size, 0u);
  EXPECT_EQ(index.entries[0].offset, 0u);
  const IndexEntry& run = index.entries[1];
  EXPECT_EQ(run.name, "a/run");
  EXPECT_EQ(run.mode, 0755u);
  EXPECT_EQ(run.method, 8u);
  EXPECT_EQ(run.size, data.size());
  EXPECT_EQ(run.crc32, crc_of(data));
  EXPECT_EQ(run.hash, hash_of(data));
  EXPECT_GT(run.compressed, 0u);
  EXPECT_LT(run.compressed, data.size());
  EXPECT_EQ(index.entries[2].mode, 0600u);
  EXPECT_LT(run.offset, index.entries[2].offset);
  // 20004 bytes of a/run and 4 of "note" make 20008; the folder adds nothing.
  EXPECT_EQ(index.unpacked, data.size() + 4);

  try {
    publish::describe_zip(archive, publish::DataDescriptors::kRefused);
    ADD_FAILURE() << "a data descriptor was accepted";
  } catch (const publish::PublishError& error) {
    // The error must name a/run, the first file in the archive. The folder ahead of it is no
    // reason for a refusal.
    EXPECT_NE(std::string(error.what()).find("\"a/run\""), std::string::npos) << error.what();
  }
}

TEST_F(PublishZipTest, RefusesWhatAnIndexCannotDescribe) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // The last case keeps the first 40 bytes of a good zip. The local header alone takes 30, and the
  // end record stands at the very end of a zip, so the cut removes it.
  const std::vector<Case> cases = {
      {"symbolic link",
       test_support::zip_bytes({test_support::link_entry("top/link", "/etc/passwd")}),
       "\"top/link\""},
      {"no zip at all", "just text, no archive", "no end of central directory"},
      {"cut short", test_support::zip_bytes({test_support::file_entry("f", "x")}).substr(0, 40),
       "no end of central directory"},
  };
  for (const Case& refused : cases) {
    SCOPED_TRACE(refused.name);
    const fs::path archive = write("refused.zip", refused.bytes);
    try {
      // The failure on the next line is reached when nothing was thrown. An exception of another
      // type is not caught here and fails the test as well.
      publish::describe_zip(archive);
      ADD_FAILURE() << "described";
    } catch (const publish::PublishError& error) {
      EXPECT_NE(std::string(error.what()).find(refused.message), std::string::npos) << error.what();
    }
  }
}

// A zip whose every size and offset goes through zip64 fields although it is
// small: the local header, the central record and the end records all hold
// the markers, and the real values sit in the extra fields.
std::string zip64_zip(const std::string& name, const std::string& content) {
  std::string out;
  // Appends the low byte first, so put(45, 2) adds 2D 00. The layout of the archive is nothing but
  // the order of these calls: a missing or misplaced one shifts every field after it.
  const auto put = [&out](std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  const std::uint32_t crc = crc_of(content);
  // The field holds two 8-byte sizes, and in the central record an 8-byte offset too, so its
  // length is 16 or 24. The 4 bytes of id and length make it 20 or 28 in all, the numbers the
  // headers give for their extra part. Both sizes are equal because the entry is stored.
  const auto zip64_extra = [&](bool with_offset) {
    put(0x0001, 2);
    put(with_offset ? 24 : 16, 2);
    put(content.size(), 8);
    put(content.size(), 8);
    if (with_offset)
      put(0, 8);
  };
  // Local header, stored.
  put(0x04034b50, 4);
  put(45, 2);
  put(0, 2);
  put(0, 2);
  put(0, 4);
  put(crc, 4);
  // All ones in a 32-bit size mean that the value has to be taken from the zip64 extra field.
  put(0xFFFFFFFF, 4);
  put(0xFFFFFFFF, 4);
  put(name.size(), 2);
  put(20, 2);
  out += name;
  zip64_extra(false);
  out += content;
  // Must be taken before the first byte of the central record. For "data.bin" with 13 bytes of
  // content it is 30 + 8 + 20 + 13 = 71.
  const std::uint64_t directory = out.size();
  put(0x02014b50, 4);
  // The high byte 3 says that the entry was made on Unix, which gives the upper half of the
  // external attributes its meaning as a file mode. The low byte 45 is version 4.5, the one that
  // brought zip64.
  put((3 << 8) | 45, 2);
  put(45, 2);
  put(0, 2);
  put(0, 2);
  put(0, 4);
  put(crc, 4);
  put(0xFFFFFFFF, 4);
  put(0xFFFFFFFF, 4);
  put(name.size(), 2);
  put(28, 2);
  put(0, 2);
  put(0, 2);
  put(0, 2);
  // 0100640 is a plain file with mode 0640. The shift is done in 64 bits because the result,
  // 0x81A00000, does not fit a signed 32-bit int.
  put(std::uint64_t{0100640} << 16, 4);
  put(0xFFFFFFFF, 4);
  out += name;
  zip64_extra(true);
  // The size and the position of the zip64 end record are both taken here, before that record is
  // appended. In the example the directory is 46 + 8 + 28 = 82 bytes long and the record starts at
  // 153.
  const std::uint64_t directory_size = out.size() - directory;
  const std::uint64_t record = out.size();
  put(0x06064b50, 4);
  // This length leaves out the signature and itself: the whole record is 56 bytes, and 56 - 12 =
  // 44.
  put(44, 8);
  put((3 << 8) | 45, 2);
  put(45, 2);
  put(0, 4);
  put(0, 4);
  put(1, 8);
  put(1, 8);
  put(directory_size, 8);
  put(directory, 8);
  put(0x07064b50, 4);
  put(0, 4);
  // The locator leads a reader that starts at the end of the file back to the zip64 end record, so
  // it needs that record's offset and not the directory's.
  put(record, 8);
  put(1, 4);
  put(0x06054b50, 4);
  put(0, 2);
  put(0, 2);
  // The classic end record carries markers too: 0xFFFF for the counts, 0xFFFFFFFF for the size and
  // offset of the directory.
  put(0xFFFF, 2);
  put(0xFFFF, 2);
  put(0xFFFFFFFF, 4);
  put(0xFFFFFFFF, 4);
  put(0, 2);
  return out;
}

// A zip64 archive of another writer's making, small enough to read back
// whole: its fields are read the same way whatever values they hold.
TEST_F(PublishZipTest, ReadsSizesAndOffsetsFromZip64Fields) {
  const fs::path archive = write("zip64.zip", zip64_zip("data.bin", "zip64 content"));
  const launcher::PackageIndex index =
      publish::describe_zip(archive, publish::DataDescriptors::kRefused);
  ASSERT_EQ(index.entries.size(), 1u);
  const IndexEntry& entry = index.entries[0];
  EXPECT_EQ(entry.name, "data.bin");
  EXPECT_EQ(entry.offset, 0u);
  // "zip64 content" is 13 bytes long. A reader that took the 32-bit field as it stands would
  // report 4294967295.
  EXPECT_EQ(entry.size, 13u);
  EXPECT_EQ(entry.compressed, 13u);
  EXPECT_EQ(entry.mode, 0640u);
  EXPECT_EQ(entry.hash, hash_of("zip64 content"));
}

// The writer's zip64 records, for an entry past 4 GiB and one whose offset
// lies past it, read back by the directory reader. The archive is sparse:
// only its headers are written, the gigabytes between them are a hole, so
// neither deflating nor hashing them is needed to show the fields.
TEST_F(PublishZipTest, Zip64RecordsCarryWhatA32BitFieldCannot) {
  constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;
  IndexEntry big;
  big.name = "top/big.pak";
  big.mode = 0644;
  big.method = 8;
  big.crc32 = 0x12345678;
  big.size = 5 * kGiB + 3;
  // One byte past 4 GiB, so neither size of this entry fits a 32-bit field.
  big.compressed = 4 * kGiB + 1;
  IndexEntry after;
  after.name = "top/after.txt";
  after.mode = 0644;
  // Places the second entry directly behind the data of the first and therefore past 4 GiB. Its
  // sizes are small, so its offset alone needs zip64.
  after.offset = publish::zip::local_header(big).size() + big.compressed;
  after.crc32 = crc_of("after");
  after.size = 5;
  after.compressed = 5;
  // The 5 is the length of the "after" text written as the entry's data; the directory begins
  // right behind it.
  const std::uint64_t directory = after.offset + publish::zip::local_header(after).size() + 5;
  const std::string records =
      publish::zip::central_header(big) + publish::zip::central_header(after);

  const fs::path archive = root_ / "sparse.zip";
  {
    // The inner block closes the stream before the archive is read back.
    std::ofstream out(archive, std::ios::binary);
    out << publish::zip::local_header(big);
    // Seeking past the end and writing there leaves the range between unwritten. It reads as
    // zeros, and a file system with sparse files gives it no space.
    out.seekp(static_cast<std::streamoff>(after.offset));
    out << publish::zip::local_header(after) << "after" << records
        << publish::zip::end_records(2, directory, records.size());
    ASSERT_TRUE(out.flush());
  }
  // Reads the directory alone. Describing the archive would also need the data of big.pak, which
  // is just the hole and no deflate stream.
  const std::vector<publish::ZipDirectoryEntry> read = publish::read_zip_directory(archive);
  ASSERT_EQ(read.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const IndexEntry& written = i == 0 ? big : after;
    SCOPED_TRACE(written.name);
    EXPECT_EQ(read[i].name, written.name);
    EXPECT_EQ(read[i].offset, written.offset);
    EXPECT_EQ(read[i].size, written.size);
    EXPECT_EQ(read[i].compressed, written.compressed);
    EXPECT_EQ(read[i].crc32, written.crc32);
    EXPECT_EQ(read[i].method, written.method);
    EXPECT_FALSE(read[i].data_descriptor);
    // The entries were given 0644; the directory must also hold the bits for a plain file, hence
    // 0100644.
    EXPECT_EQ(read[i].unix_mode, std::optional<unsigned>(0100644));
  }
  // Only what needs them: the small entry's local header has no zip64 field.
  EXPECT_EQ(publish::zip::local_header(after).size(),
            publish::zip::local_header(IndexEntry{after.name}).size());
  EXPECT_GT(publish::zip::local_header(big).size(),
            publish::zip::local_header(IndexEntry{big.name}).size());
}

// The writer's check, shown catching an archive that differs from what the
// writer says it wrote: the written file is changed between the two.
TEST_F(PublishZipTest, TheCheckCatchesAnArchiveUnlikeItsIndex) {
  write("package/brindelclient.exe", std::string(40000, 'x'));
  write("package/maps/start.map", "a map that is not long");
  // The third field is set for the folder alone and the fourth for the client alone. The folder
  // stands ahead of the file inside it.
  std::vector<publish::PackageEntry> entries = {
      {"brindelclient.exe", root_ / "package/brindelclient.exe", false, true},
      {"maps", root_ / "package/maps", true, false},
      {"maps/start.map", root_ / "package/maps/start.map", false, false},
  };
  struct Tamper {
    const char* name;
    std::function<void(std::string& bytes, const launcher::PackageIndex&)> change;
    const char* entry;
  };
  // Offsets of the written entries, taken from an untouched writing.
  const fs::path good = root_ / "good.zip";
  // The same entries and version give the same bytes again, so offsets from this archive are right
  // for the ones changed below.
  const launcher::PackageIndex written = publish::write_package_archive(good, entries, "1");
  const auto find = [&written](const std::string& name) {
    for (const IndexEntry& entry : written.entries)
      if (entry.name == name)
        return entry;
    throw std::runtime_error("no entry " + name);
  };
  const IndexEntry map = find("Halvory/maps/start.map");
  const IndexEntry client = find("Halvory/brindelclient.exe");
  const std::string good_bytes = file_content(good).value();
  // The data follows the 30 fixed bytes, the name and the extra field, whose length stands at
  // offset 28. "Halvory/maps/start.map" has 22 characters, so without an extra field its data
  // starts 52 bytes after the entry's offset.
  const auto data_start = [&good_bytes](const IndexEntry& entry) {
    return entry.offset + 30 + entry.name.size() + little_endian(good_bytes, entry.offset + 28, 2);
  };
  // Each change touches one bit. Flipping with ^ is sure to alter the byte. The last two leave the
  // data intact and make just the local header wrong, so checking the content alone would miss
  // them.
  const std::vector<Tamper> tampers = {
      {"a byte of stored data",
       [&](std::string& bytes, const auto&) { bytes[data_start(map) + 2] ^= 0x01; },
       "Halvory/maps/start.map"},
      {"a byte of deflated data",
       [&](std::string& bytes, const auto&) { bytes[data_start(client) + 1] ^= 0x40; },
       "Halvory/brindelclient.exe"},
      {"the data descriptor flag",
       [&](std::string& bytes, const auto&) { bytes[map.offset + 6] |= 0x08; },
       "Halvory/maps/start.map"},
      {"the CRC-32 in the local header",
       [&](std::string& bytes, const auto&) { bytes[client.offset + 14] ^= 0x01; },
       "Halvory/brindelclient.exe"},
  };
  for (const Tamper& tamper : tampers) {
    SCOPED_TRACE(tamper.name);
    const fs::path target = root_ / "tampered.zip";
    try {
      publish::write_package_archive(
          target, entries, "1", publish::Compression::kDeflate, [&](const fs::path& file) {
            // The file is read in full before it is opened again with trunc, which empties it. The
            // callback gets its path and runs between the writing and the check.
            std::string bytes = file_content(file).value();
            tamper.change(bytes, written);
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
          });
      ADD_FAILURE() << "the check let it pass";
    } catch (const publish::PublishError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("does not read back as written"), std::string::npos) << message;
      EXPECT_NE(message.find("\"" + std::string(tamper.entry) + "\""), std::string::npos)
          << message;
    }
    EXPECT_FALSE(fs::exists(target)) << "a failed check publishes nothing";
  }
}

TEST_F(PublishZipTest, SameEntriesGiveTheSameBytes) {
  write_sample(root_ / "first.zip");
  fs::last_write_time(root_ / "client.exe",
                      fs::file_time_type::clock::now() - std::chrono::hours(900));
  // The mode outlasts the second write_sample, because opening an existing file for writing keeps
  // its permissions. The archive must not change: whether an entry is executable comes from the
  // argument to add_file.
  fs::permissions(root_ / "noise.bin", fs::perms::owner_exec, fs::perm_options::add);
  write_sample(root_ / "second.zip");
  EXPECT_EQ(file_content(root_ / "first.zip"), file_content(root_ / "second.zip"));
}

}  // namespace
