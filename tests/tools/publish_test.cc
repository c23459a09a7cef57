// The publishing tool, run as the operator runs it: what it writes, that it
// writes the same bytes for the same input, and what it refuses.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

#include "atomic_file.h"
#include "describe_zip.h"
#include "distribution_names.h"
#include "file_content.h"
#include "package_index.h"
#include "platform/archive_names.h"
#include "subprocess.h"
#include "temp_dir.h"
#include "test_data.h"
#include "zstd_frames.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::exited;
using test_support::file_content;

namespace {

// Holds what the tests compare of an archive member: its name, permission bits and unpacked bytes.
// The compression method, offsets and times are left out, so a deflated archive and a zstd one
// with the same content compare equal.
struct ZipEntry {
  std::string name;
  unsigned mode;
  std::string content;
  bool operator==(const ZipEntry& other) const {
    return name == other.name && mode == other.mode && content == other.content;
  }
};

// GoogleTest prints a ZipEntry through this operator when a comparison fails. The mode is shown in
// octal, 0755 as 755; std::dec sets the stream back because the number base otherwise stays in
// force for later output.
std::ostream& operator<<(std::ostream& out, const ZipEntry& entry) {
  return out << entry.name << " " << std::oct << entry.mode << std::dec << " \"" << entry.content
             << "\"";
}

// Unpacks a zip with libarchive rather than with the publishing code, so the tool's output is
// judged by another reader. Entries keep the order in which they are read, which lets a vector
// comparison check the order as well.
std::vector<ZipEntry> read_zip(const fs::path& file) {
  const platform::Utf8Names utf8_names;
  std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
  archive_read_support_format_zip(reader.get());
  // ASSERT_EQ cannot be used in a function that returns a value. After a failed open the header
  // loop gets no ARCHIVE_OK, so the caller also sees an empty list.
  EXPECT_EQ(archive_read_open_filename(reader.get(), file.c_str(), 10240), ARCHIVE_OK);
  std::vector<ZipEntry> entries;
  archive_entry* entry = nullptr;
  // Anything but ARCHIVE_OK ends the loop, the normal end of the archive as well as an error, so
  // an archive damaged midway shows up as a shorter list in the caller's comparison.
  while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
    // The mask drops the file type bits, so 0100644 becomes 0644. A folder is still told apart by
    // the slash at the end of its name.
    ZipEntry read{platform::entry_path(entry), archive_entry_mode(entry) & 07777u, ""};
    char buffer[4096];
    la_ssize_t got = 0;
    // Zero means the end of the entry's data and a negative value an error. The signed result type
    // is needed to tell the two from a byte count.
    while ((got = archive_read_data(reader.get(), buffer, sizeof buffer)) > 0) {
      read.content.append(buffer, static_cast<std::size_t>(got));
    }
    entries.push_back(read);
  }
  return entries;
}

class PublishTest : public ::testing::Test {
 protected:
  // Also called by hand from the refusal tests after they delete root_ itself, so it must be able
  // to build the whole tree from nothing. It can, because write() makes the missing folders first.
  void SetUp() override {
    write("package/brindelclient.exe", "client program");
    write("package/maps/start.map", "map");
    write("package/tools/helper.sh", "helper");
    // The helper is the one source file given an execute bit. The client gets none, so its 0755 in
    // the archive must come from the tool and not from the source.
    fs::permissions(root_ / "package/tools/helper.sh", fs::perms::owner_exec,
                    fs::perm_options::add);
    // At 200003 bytes the file takes many rounds of the 4096-byte buffer in read_zip, and the
    // different tail shows whether the last bytes arrived.
    write("pak0.pak", std::string(200000, 'p') + "end");
  }
  void write(const std::string& name, const std::string& content) {
    fs::create_directories((root_ / name).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the content is in the
    // file before the tool is started.
    std::ofstream(root_ / name, std::ios::binary) << content;
  }

  // The refusal tests depend on this layout. The output option is one "--output=" argument and
  // stands last, so they replace or drop the last element; the other options have their value in
  // the element that follows, which their set helper overwrites.
  std::vector<std::string> arguments(const std::string& output) const {
    return {PUBLISH_PATH,
            "--package",
            (root_ / "package").string(),
            "--package-version",
            "2026.12-a",
            "--launcher-version",
            "3",
            "--game-data",
            (root_ / "pak0.pak").string(),
            "--output=" + (root_ / output).string()};
  }

  test_support::Finished publish(const std::vector<std::string>& argv) {
    return test_support::run(argv, 60s);
  }

  const test_support::TempDir temp_;
  // Must stay declared after temp_: members are initialised in the order of their declaration, and
  // this one reads temp_.
  const fs::path root_ = temp_.path();
};

TEST_F(PublishTest, WritesWhatTheLauncherExpects) {
  const auto result = publish(arguments("dist"));
  ASSERT_EQ(result.status, exited(0)) << result.output;
  const fs::path dist = root_ / "dist";
  std::vector<std::string> files;
  for (const auto& item : fs::directory_iterator(dist)) {
    files.push_back(item.path().filename().string());
  }
  // A directory iterator gives names in no set order. Sorting is by byte, so '.' comes before '_'
  // and capitals before small letters, which puts "Halvory-Win32.zip" ahead of
  // "Halvory-Win32_Index.txt" and "brindel_shareware.zip" last.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"BrindelLauncher-Win32_Version.txt",
                                             "Halvory-Win32.zip", "Halvory-Win32_Index.txt",
                                             "Halvory-Win32_Version.txt", "brindel_shareware.zip"}))
      << "no temporary file may be left behind";
  EXPECT_EQ(file_content(dist / "BrindelLauncher-Win32_Version.txt"), "3\n");
  EXPECT_EQ(file_content(dist / "Halvory-Win32_Version.txt"), "2026.12-a\n");
  // Sorted, "id1" added, the version file last; the client is
  // executable although its source file was not.
  const std::vector<ZipEntry> package = {{"Halvory/", 0755, ""},
                                         {"Halvory/brindelclient.exe", 0755, "client program"},
                                         {"Halvory/id1/", 0755, ""},
                                         {"Halvory/maps/", 0755, ""},
                                         {"Halvory/maps/start.map", 0644, "map"},
                                         {"Halvory/tools/", 0755, ""},
                                         {"Halvory/tools/helper.sh", 0755, "helper"},
                                         {"Halvory/Version.txt", 0644, "2026.12-a\n"}};
  // The comparison covers order, modes and content at once. helper.sh had just its owner's execute
  // bit added, yet 0755 is expected: the archive mode follows from whether a file is executable
  // and is not a copy of the source's mode.
  EXPECT_EQ(read_zip(dist / "Halvory-Win32.zip"), package);
  // The index describes that archive, read back without its writer.
  const std::string index = file_content(dist / launcher::kServerPackageIndex).value_or("");
  // A missing index file was turned into empty text above, so it surfaces in the checks below
  // instead of as an exception from an empty optional.
  const launcher::PackageIndexParse parsed = launcher::parse_package_index(index);
  EXPECT_TRUE(parsed.ok()) << "line " << parsed.bad_line << " of\n" << index;
  EXPECT_EQ(parsed.index.entries.size(), package.size());
  // The index must equal, byte for byte, one made afresh from the finished archive. With kRefused,
  // describe_zip throws on an entry that uses a data descriptor, so this call also shows that the
  // package archive has none.
  EXPECT_EQ(index,
            launcher::format_package_index(publish::describe_zip(
                dist / launcher::kServerPackageArchive, publish::DataDescriptors::kRefused)));
  const std::vector<ZipEntry> shareware = {
      {"brindel_shareware/", 0755, ""},
      {"brindel_shareware/id1/", 0755, ""},
      {"brindel_shareware/id1/pak0.pak", 0644, std::string(200000, 'p') + "end"}};
  EXPECT_EQ(read_zip(dist / "brindel_shareware.zip"), shareware);
}

TEST_F(PublishTest, SameInputGivesIdenticalFiles) {
  ASSERT_EQ(publish(arguments("first")).status, exited(0));
  // Different times and modes on the sources must not reach the archives.
  for (const char* name : {"package/brindelclient.exe", "package/maps", "pak0.pak"}) {
    // A zip's classic time field counts in steps of two seconds. A shift of 1000 hours is far
    // beyond that, so a source time that reached the archive would change its bytes.
    fs::last_write_time(root_ / name, fs::file_time_type::clock::now() - 1000h);
  }
  // Takes a usual 0644 to 0664. The archive must come out the same, so this bit may not pass
  // through.
  fs::permissions(root_ / "package/maps/start.map", fs::perms::group_write, fs::perm_options::add);
  ASSERT_EQ(publish(arguments("second")).status, exited(0));
  ASSERT_EQ(publish(arguments("second")).status, exited(0)) << "publishing over an earlier output";
  for (const char* name :
       {"BrindelLauncher-Win32_Version.txt", "Halvory-Win32_Version.txt", "Halvory-Win32.zip",
        "Halvory-Win32_Index.txt", "brindel_shareware.zip"}) {
    EXPECT_EQ(file_content(root_ / "first" / name), file_content(root_ / "second" / name)) << name;
  }
}

// With --compression zstd the archive holds what the deflated one holds in
// fewer bytes: each file that shrinks as one Zstandard frame (one larger than
// the frames made ahead in memory too), the others stored, and its index
// describes it. Its bytes do not depend on how many processors the tool ran
// on.
TEST_F(PublishTest, ZstdArchiveHoldsTheSameEntriesInFewerBytes) {
  // Repeats one block of 64 KiB that does not shrink by itself. The repeats lie farther back than
  // deflate's window of 32 KiB reaches, but Zstandard can find them, which is what makes the zstd
  // archive smaller. The loop ends strictly above kZstdAheadMaxBytes, so the file exceeds that
  // limit.
  std::string large;
  const std::string block = test_support::incompressible_bytes(64 * 1024, 11);
  while (large.size() <= publish::kZstdAheadMaxBytes) large += block;
  write("package/maps/large.map", large);
  write("package/maps/noise.bin", test_support::incompressible_bytes(50000, 12));
  std::string text;
  for (int i = 0; i < 8000; ++i) text += "line " + std::to_string(i) + " of the survey\n";
  write("package/maps/text.txt", text);
  // Builds on a fresh copy of the common arguments, so the deflate run and the zstd runs differ in
  // nothing but the output folder and the added option.
  const auto zstd = [this](const std::string& output) {
    std::vector<std::string> argv = arguments(output);
    argv.insert(argv.end(), {"--compression", "zstd"});
    return argv;
  };
  // taskset binds itself to processor 0 and then runs the command that follows, which inherits the
  // binding. The tool's whole command line therefore has to come after these three arguments.
  std::vector<std::string> on_one_processor = {"/usr/bin/taskset", "-c", "0"};
  for (const std::string& argument : zstd("zstd-one")) on_one_processor.push_back(argument);
  for (const auto& argv : {arguments("deflate"), zstd("zstd"), on_one_processor}) {
    const auto result = publish(argv);
    ASSERT_EQ(result.status, exited(0)) << result.output;
  }

  const fs::path deflated = root_ / "deflate" / launcher::kServerPackageArchive;
  const fs::path compressed = root_ / "zstd" / launcher::kServerPackageArchive;
  // Both archives are unpacked before the comparison, so names, modes, order and content must
  // agree while the stored bytes may differ.
  EXPECT_EQ(read_zip(compressed), read_zip(deflated));
  EXPECT_LT(fs::file_size(compressed), fs::file_size(deflated));
  const std::string index =
      file_content(root_ / "zstd" / launcher::kServerPackageIndex).value_or("");
  EXPECT_EQ(index, launcher::format_package_index(
                       publish::describe_zip(compressed, publish::DataDescriptors::kRefused)));
  std::map<std::string, unsigned> methods;
  for (const launcher::IndexEntry& entry : launcher::parse_package_index(index).index.entries) {
    methods[entry.name] = entry.method;
  }
  // In the zip format method 93 is Zstandard and 0 is stored.
  EXPECT_EQ(methods["Halvory/maps/large.map"], 93u);
  EXPECT_EQ(methods["Halvory/maps/text.txt"], 93u);
  EXPECT_EQ(methods["Halvory/maps/noise.bin"], 0u) << "a frame larger than the file";
  // The client is just the 14 bytes of "client program". A Zstandard frame adds a 4-byte magic
  // number and further headers, so storing the file is shorter.
  EXPECT_EQ(methods["Halvory/brindelclient.exe"], 0u) << "a frame larger than the file";
  // A plain comparison inside EXPECT_TRUE keeps a failure from printing two whole binary archives,
  // as EXPECT_EQ would.
  EXPECT_TRUE(file_content(compressed) ==
              file_content(root_ / "zstd-one" / launcher::kServerPackageArchive))
      << "the archive differs with the processors the tool ran on";
}

// One way to spoil a good run. The change may edit the source tree, the arguments or both; the
// message is a fragment that must appear in the tool's output. In the table, code 2 goes with a
// missing or unknown option and code 1 with a refused value or input.
struct Refusal {
  const char* name;
  std::function<void(const fs::path& root, std::vector<std::string>& argv)> change;
  const char* message;
  int code;
};

TEST_F(PublishTest, RefusesBadInputAndWritesNothing) {
  // Overwrites the element after the option. The option must be in argv as an argument of its own,
  // since the result of find is used unchecked; "--output=..." is a single argument and cannot be
  // set this way.
  const auto set = [](std::vector<std::string>& argv, const std::string& option,
                      const std::string& value) {
    *(std::find(argv.begin(), argv.end(), option) + 1) = value;
  };
  const std::vector<Refusal> refusals = {
      {"no client",
       [](const fs::path& root, auto&) { fs::remove(root / "package/brindelclient.exe"); },
       "has no game client \"brindelclient.exe\"", 1},
      {"client is a folder",
       [](const fs::path& root, auto&) {
         // The name still exists afterwards, but as a folder. A check for existence alone would
         // accept it, so this case calls for a check of its kind.
         fs::remove(root / "package/brindelclient.exe");
         fs::create_directory(root / "package/brindelclient.exe");
       },
       "has no game client", 1},
      {"line feed in version", [&](auto&, auto& argv) { set(argv, "--package-version", "1\n2"); },
       "must be one line", 1},
      {"carriage return at the end",
       [&](auto&, auto& argv) { set(argv, "--package-version", "1\r"); }, "must be one line", 1},
      {"empty version", [&](auto&, auto& argv) { set(argv, "--package-version", ""); },
       "package version is empty", 1},
      {"launcher version not a number",
       [&](auto&, auto& argv) { set(argv, "--launcher-version", "3b"); }, "not a whole number", 1},
      {"negative launcher version",
       [&](auto&, auto& argv) { set(argv, "--launcher-version", "-3"); }, "not a whole number", 1},
      {"missing game data", [](const fs::path& root, auto&) { fs::remove(root / "pak0.pak"); },
       "game data file", 1},
      {"missing package folder",
       [](const fs::path& root, auto&) { fs::remove_all(root / "package"); }, "does not exist", 1},
      {"symbolic link in the package",
       [](const fs::path& root, auto&) {
         // The link has an existing target on a Unix system, so it must be refused for being a
         // link and not because it leads nowhere.
         fs::create_symlink("/etc/passwd", root / "package/maps/passwd");
       },
       "not a plain file or folder", 1},
      {"own version file",
       [](const fs::path& root, auto&) { std::ofstream(root / "package/Version.txt") << "1\n"; },
       "holds its own \"Version.txt\"", 1},
      {"output inside the package",
       [](const fs::path& root, auto& argv) {
         // The path resolves to package/dist although its text passes through maps and "..". The
         // loop looks for that folder at the end.
         argv.back() = "--output=" + (root / "package/maps/../dist").string();
       },
       "lies inside the package folder", 1},
      {"missing option", [](auto&, auto& argv) { argv.resize(argv.size() - 1); },
       "the option --output is missing", 2},
      {"unknown option", [](auto&, auto& argv) { argv.push_back("--verbose"); },
       "not expected: --verbose", 2},
      {"unknown compression",
       [](auto&, auto& argv) {
         argv.insert(argv.end(), {"--compression", "lzma"});
       },
       "\"lzma\" is neither deflate nor zstd", 1},
  };
  // The order within a round matters: the tree and the arguments are made anew first and spoiled
  // afterwards, so no case sees the damage done by the one before.
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    fs::remove_all(root_);
    SetUp();
    std::vector<std::string> argv = arguments("dist");
    refusal.change(root_, argv);
    const auto result = publish(argv);
    EXPECT_EQ(result.status, exited(refusal.code));
    EXPECT_NE(result.output.find(refusal.message), std::string::npos) << result.output;
    // Not even an empty output folder may be left by a refused run.
    EXPECT_FALSE(fs::exists(root_ / "dist"));
    EXPECT_FALSE(fs::exists(root_ / "package/dist"));
  }
}

// Names that a launcher on Windows could not unpack as they are, refused
// before anything is written, each with the path and the reason.
TEST_F(PublishTest, RefusesNamesTheIndexRefuses) {
  // The files are paths below the package folder, created on top of the good tree. Every part of
  // the message must be found, so a refusal has to give both the path and the reason.
  struct Case {
    const char* name;
    std::vector<const char*> files;
    std::vector<const char*> message;
  };
  // The closing quote in the path parts shows that the path ends there, as in maps/start." for the
  // trailing dot. The twins need a file system that tells capitals from small letters, where
  // "Maps" can stand beside "maps".
  const std::vector<Case> cases = {
      {"trailing dot", {"maps/start."}, {"maps/start.\"", "ends in a dot"}},
      {"device name", {"CON.txt"}, {"package/CON.txt\"", "device name of Windows"}},
      {"colon", {"maps/a:b.map"}, {"maps/a:b.map\"", "holds a colon"}},
      {"case twins", {"Maps/other.map"}, {"package/Maps\"", "package/maps\"", "only in case"}},
      {"file and folder twins", {"MAPS"}, {"package/MAPS\"", "only in case"}},
  };
  for (const Case& refused : cases) {
    SCOPED_TRACE(refused.name);
    fs::remove_all(root_);
    SetUp();
    for (const char* file : refused.files) write("package/" + std::string(file), "refused");
    const auto result = publish(arguments("dist"));
    EXPECT_EQ(result.status, exited(1));
    for (const char* part : refused.message) {
      EXPECT_NE(result.output.find(part), std::string::npos) << part << " in " << result.output;
    }
    EXPECT_FALSE(fs::exists(root_ / "dist"));
  }
}

// Names beyond ASCII are published in UTF-8, marked so in every local
// header (general-purpose flag bit 11), and read back whole, whatever the
// locale the tool runs in.
TEST_F(PublishTest, PublishesNamesBeyondAsciiInUtf8InAnyLocale) {
  write("package/données.txt", "accents");
  write("package/Ελληνικά/αρχείο.txt", "greek");
  write("package/漢字/中文.txt", "cjk");
  write("package/Größe ελ 字/ß€.bin", "mixed");
  // The same names go through three locales. ISO-8859-1 can express the accents but not the Greek,
  // the Chinese characters or the euro sign, so a name converted through the locale could not come
  // out whole.
  for (const char* locale : {"LC_ALL=C", "LC_ALL=C.UTF-8", "LC_ALL=fr_FR.ISO-8859-1"}) {
    // Adding 7 skips "LC_ALL=", so the output folders are dist-C, dist-C.UTF-8 and
    // dist-fr_FR.ISO-8859-1 and no run writes over another.
    const std::string output = std::string("dist-") + (locale + 7);
    const auto result =
        test_support::run(arguments(output), 60s, test_support::SpawnOptions().with({locale}));
    ASSERT_EQ(result.status, exited(0)) << locale << ": " << result.output;
    const fs::path archive = root_ / output / launcher::kServerPackageArchive;
    std::vector<ZipEntry> named;
    for (const ZipEntry& entry : read_zip(archive)) {
      // Each byte of a character beyond ASCII is 0x80 or more in UTF-8. The cast is needed because
      // char may be signed, and such a byte would then be negative.
      if (std::any_of(entry.name.begin(), entry.name.end(),
                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        named.push_back(entry);
    }
    // Strings compare by unsigned byte, which fixes the expected order below: 'G' is 0x47, 'd' is
    // 0x64, the Greek letters start with 0xCE and the Chinese ones with 0xE4 or more.
    std::sort(named.begin(), named.end(),
              [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; });
    EXPECT_EQ(named, (std::vector<ZipEntry>{{"Halvory/Größe ελ 字/", 0755, ""},
                                            {"Halvory/Größe ελ 字/ß€.bin", 0644, "mixed"},
                                            {"Halvory/données.txt", 0644, "accents"},
                                            {"Halvory/Ελληνικά/", 0755, ""},
                                            {"Halvory/Ελληνικά/αρχείο.txt", 0644, "greek"},
                                            {"Halvory/漢字/", 0755, ""},
                                            {"Halvory/漢字/中文.txt", 0644, "cjk"}}))
        << locale;
    const std::string bytes = file_content(archive).value_or("");
    const launcher::PackageIndexParse index = launcher::parse_package_index(
        file_content(root_ / output / launcher::kServerPackageIndex).value_or(""));
    ASSERT_TRUE(index.ok()) << locale;
    for (const launcher::IndexEntry& entry : index.index.entries) {
      // The fixed part of a local header is 30 bytes long. This bound keeps the unchecked index on
      // the next line inside the archive.
      ASSERT_LT(entry.offset + 30, bytes.size());
      // The flags are two bytes at offset 6, low byte first. Bit 11 is 0x0800, so it is found as
      // 0x08 in the high byte at offset 7. It is required of plain ASCII names too.
      const auto flags = static_cast<unsigned char>(bytes[entry.offset + 7]);
      EXPECT_NE(flags & 0x08, 0) << locale << ": " << entry.name << " is not marked as UTF-8";
    }
  }
}

TEST_F(PublishTest, HelpExplainsEveryOption) {
  const auto result = publish({PUBLISH_PATH, "--help"});
  EXPECT_EQ(result.status, exited(0));
  for (const char* option :
       {"--package DIR", "--package-version TEXT", "--launcher-version N", "--game-data FILE",
        "--output DIR", "--secret-key FILE", "--serial N", "--valid-days N",
        "--compression deflate|zstd", "--previous DIR", "-h,--help"}) {
    // The line feed and two spaces demand that the option begins a line of the help, so a mention
    // in the middle of a sentence does not count.
    EXPECT_NE(result.output.find("\n  " + std::string(option)), std::string::npos) << option;
  }
}

// Calls the function in this process instead of running the tool, because a write that fails
// halfway is easy to stage with a callback that throws.
TEST_F(PublishTest, FailedWriteLeavesTheEarlierFileWhole) {
  const fs::path target = root_ / "served.zip";
  write("served.zip", "earlier");
  EXPECT_THROW(publish::write_atomically(target,
                                         [](const fs::path& temporary) {
                                           // Half the content reaches the temporary file before
                                           // the exception, so the test covers a write broken off
                                           // midway and not one that failed at the start.
                                           std::ofstream(temporary) << "half";
                                           throw std::runtime_error("disk full");
                                         }),
               std::runtime_error);
  EXPECT_EQ(file_content(target), "earlier");
  // Counts the entries directly in root_, so a temporary file left beside the target would make it
  // four.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 3)
      << "package, pak0.pak and served.zip only";
  // A later write must still succeed after the failed one and replace the earlier content.
  publish::write_text_atomically(target, "new");
  EXPECT_EQ(file_content(target), "new");
}

}  // namespace
