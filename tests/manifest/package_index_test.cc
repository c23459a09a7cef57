// The package index: the exact text it is written as, what parsing accepts
// and refuses (naming the first line at fault), and the rules for names.
#include "package_index.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using launcher::IndexEntry;
using launcher::PackageIndex;

// A folder's hash: that of no bytes, by whichever hash file_hash.h makes.
const std::string kEmptyHash = launcher::file_hash_hex(launcher::FileHasher().finish().hash);
// Two hashes that differ from each other and from that of no bytes, so that a hash read into the
// wrong entry or patch is noticed.
const std::string kHash11(64, '1');
const std::string kHash22(64, '2');

// Dereferences the parse result without a check, so it may be given only well-formed hash text,
// such as the constants above.
launcher::FileHash hash_of(const std::string& hex) {
  return *launcher::parse_file_hash(hex);
}

// Sets only what a folder can vary in, plus the hash. Compressed size, method, CRC and size stay
// at the defaults of IndexEntry, which have to be zero: the parser refuses a folder with any of
// them set. The name must end in a slash.
IndexEntry folder(std::string name, std::uint64_t offset) {
  IndexEntry entry;
  entry.name = std::move(name);
  entry.kind = IndexEntry::Kind::kFolder;
  entry.mode = 0755;
  entry.offset = offset;
  // A folder line with any other hash is refused, as the case "folder with the hash of some bytes"
  // shows.
  entry.hash = hash_of(kEmptyHash);
  return entry;
}

// Leaves the kind at its default, so it relies on that default being a file. Hash and CRC are
// placeholders unrelated to any content, which callers replace where an entry should stand out.
IndexEntry file(std::string name, std::uint64_t offset, std::uint64_t size,
                std::uint64_t compressed) {
  IndexEntry entry;
  entry.name = std::move(name);
  entry.mode = 0644;
  entry.offset = offset;
  entry.compressed = compressed;
  // Equal sizes mean stored (0), differing ones deflated (8). The client, with 802117 bytes for
  // 1843200, gets 8; the pak, with 5000000000 for both, gets 0, and so does the empty file with 0
  // for both.
  entry.method = compressed == size ? 0 : 8;
  // Begins with a zero digit, so the written form "0badf00d" shows that the CRC is padded to eight
  // digits.
  entry.crc32 = 0x0badf00d;
  entry.size = size;
  entry.hash = hash_of(kHash11);
  return entry;
}

// The shape of a real package: a top folder with the client, the game data
// folder, names with blanks and beyond ASCII, sizes beyond 32 bits, and the
// version file last.
PackageIndex sample_index() {
  // Entries are added with rising offsets, as the parser refuses an offset that is not above the
  // one before. Positions in the list matter too: the tests below refer to the client as entry 1
  // and to the pak as entry 3.
  PackageIndex index;
  index.entries.push_back(folder("Halvory/", 0));
  IndexEntry client = file("Halvory/brindelclient.exe", 38, 1843200, 802117);
  client.mode = 0755;
  // The largest CRC here and a CRC of 0 for the pak cover both ends of the eight-digit field.
  client.crc32 = 0xffffffff;
  index.entries.push_back(client);
  index.entries.push_back(folder("Halvory/id1/", 802210));
  IndexEntry pak = file("Halvory/id1/pak1.pak", 802252, 5000000000, 5000000000);
  pak.hash = hash_of(kHash22);
  pak.crc32 = 0;
  index.entries.push_back(pak);
  // The name is split in two literals because a hex escape takes in as many hex digits as follow
  // it: the "a" of "ame" would become part of \xA9. The entry also shows that an empty file,
  // unlike a folder, may carry a CRC and a hash other than those of no bytes.
  index.entries.push_back(
      file("Halvory/Docs/L\xC3\xA9"
           "ame primero.txt",
           5000802324, 0, 0));
  index.entries.push_back(file("Halvory/Version.txt", 5000802400, 2, 2));
  for (const IndexEntry& entry : index.entries) index.unpacked += entry.size;
  return index;
}

const std::string kSampleText =
    "halvory-package-index 1\n"
    "unpacked 5001843202\n"
    "entries 6\n"
    "folder 0755 0 0 0 00000000 0 " +
    kEmptyHash +
    " Halvory/\n"
    "file 0755 38 802117 8 ffffffff 1843200 " +
    kHash11 +
    " Halvory/brindelclient.exe\n"
    "folder 0755 802210 0 0 00000000 0 " +
    kEmptyHash +
    " Halvory/id1/\n"
    "file 0644 802252 5000000000 0 00000000 5000000000 " +
    kHash22 +
    " Halvory/id1/pak1.pak\n"
    "file 0644 5000802324 0 0 0badf00d 0 " +
    kHash11 +
    " Halvory/Docs/L\xC3\xA9"
    "ame primero.txt\n"
    "file 0644 5000802400 2 0 0badf00d 2 " +
    kHash11 + " Halvory/Version.txt\n";

// Compares field by field, so a field added to IndexEntry has to be added here as well, or the
// round-trip test will not notice when it is lost.
bool same_entry(const IndexEntry& a, const IndexEntry& b) {
  return a.name == b.name && a.kind == b.kind && a.mode == b.mode && a.offset == b.offset &&
         a.compressed == b.compressed && a.method == b.method && a.crc32 == b.crc32 &&
         a.size == b.size && a.hash == b.hash;
}

TEST(PackageIndex, IsWrittenInTheDocumentedForm) {
  EXPECT_EQ(launcher::format_package_index(sample_index()), kSampleText);
}

// A Zstandard entry (method 93) reads and writes as a deflated one.
TEST(PackageIndex, ReadsAndWritesAZstandardEntry) {
  // The neighbouring numbers are included so that the search hits the client's line alone. A bare
  // " 8 " would tie the test to less of that line.
  const std::string deflated = " 802117 8 ffffffff ";
  std::string text = kSampleText;
  text.replace(text.find(deflated), deflated.size(), " 802117 93 ffffffff ");
  const auto parsed = launcher::parse_package_index(text);
  ASSERT_TRUE(parsed.ok()) << "line " << parsed.bad_line;
  EXPECT_EQ(parsed.index.entries[1].method, 93u);
  // Comparing the whole text shows that method 93 is written back unchanged and that the other
  // entries are left as they were.
  EXPECT_EQ(launcher::format_package_index(parsed.index), text);
}

// Parses the hand-written text rather than the formatter's output, so that reading is tested on
// its own and a fault in writing cannot cancel out one in reading.
TEST(PackageIndex, ReadsBackWhatWasWritten) {
  const auto parsed = launcher::parse_package_index(kSampleText);
  ASSERT_TRUE(parsed.ok()) << "line " << parsed.bad_line;
  const PackageIndex expected = sample_index();
  EXPECT_EQ(parsed.index.unpacked, expected.unpacked);
  // Stops the test on a different count, because the loop reads both lists at the same index.
  ASSERT_EQ(parsed.index.entries.size(), expected.entries.size());
  for (std::size_t i = 0; i < expected.entries.size(); ++i) {
    SCOPED_TRACE(expected.entries[i].name);
    EXPECT_TRUE(same_entry(parsed.index.entries[i], expected.entries[i]));
  }
}

// An index of the header lines for `entry_lines` (each without its line
// feed) and the lines themselves.
std::string index_of(const std::vector<std::string>& entry_lines, const std::string& unpacked) {
  // The entry count is taken from the list and so agrees with the lines; cases about a wrong count
  // write their header by hand. The total is passed as text and not computed, which lets a case
  // give "015", "+15" or a wrong sum.
  std::string text = "halvory-package-index 1\nunpacked " + unpacked + "\nentries " +
                     std::to_string(entry_lines.size()) + "\n";
  for (const std::string& line : entry_lines) text += line + "\n";
  return text;
}

// Describes a stored file, so `size` is written twice, once as the compressed and once as the
// unpacked size. The numbers are strings so that malformed ones such as "0100" or "-10" can be put
// in.
std::string file_line(const std::string& offset, const std::string& size, const std::string& name) {
  return "file 0644 " + offset + " " + size + " 0 0badf00d " + size + " " + kHash11 + " " + name;
}

// Writes the one form a folder line may have: zeros in the four fields between offset and hash,
// and the hash of no bytes. The trailing slash has to be part of `name`.
std::string folder_line(const std::string& offset, const std::string& name) {
  return "folder 0755 " + offset + " 0 0 00000000 0 " + kEmptyHash + " " + name;
}

// Shared by the table for entries and the one for patches.
struct TextCase {
  const char* name;
  std::string text;
  std::size_t refused_line;  // 0: accepted
};

TEST(PackageIndex, RefusesEveryMalformedText) {
  const std::string top = folder_line("0", "H/");
  const std::string a = file_line("40", "5", "H/a.exe");
  const std::string b = file_line("100", "10", "H/b.txt");
  // Keeps the first two entries sound and varies the third. The total of 15 is 0 + 5 + 10, so it
  // remains right as long as the varied line still has size 10.
  const auto with_b = [&](const std::string& line) { return index_of({top, a, line}, "15"); };
  const std::string good = with_b(b);
  const std::string largest = "9223372036854775807";
  // In the wrapping case the sizes add up to 2 * (2^63 - 1) + 2 = 2^64, which is 0 in 64 bits and
  // would match the stated total if the sum were not checked for overflow. Cutting 9 characters
  // off a file line removes "file 0644", so a case can put another mode in front of the rest.
  // Names clash regardless of case and of a folder's slash: "h" is refused after "H/".
  const std::vector<TextCase> cases = {
      // Limits still inside the format.
      {"the healthy text", good, 0},
      {"one entry only", index_of({top}, "0"), 0},
      {"largest numbers", index_of({file_line(largest, largest, "x")}, largest), 0},
      {"every octal mode", index_of({"file 7777 0 0 0 00000000 0 " + kHash11 + " x"}, "0"), 0},
      {"name with blanks inside", with_b(file_line("100", "10", "H/a b  c.txt")), 0},
      // The header.
      {"empty text", "", 1},
      {"other format version", "halvory-package-index 3" + good.substr(good.find('\n')), 1},
      {"version 2 without its patch lines",
       "halvory-package-index 2" + good.substr(good.find('\n')), 7},
      {"carriage return", "halvory-package-index 1\r" + good.substr(good.find('\n')), 1},
      {"only the format line", "halvory-package-index 1\n", 2},
      {"unpacked with a leading zero", index_of({top, a, b}, "015"), 2},
      {"unpacked with a sign", index_of({top, a, b}, "+15"), 2},
      {"unpacked past 63 bits", index_of({top, a, b}, "9223372036854775808"), 2},
      {"unpacked missing", index_of({top, a, b}, ""), 2},
      {"unpacked with two spaces", index_of({top, a, b}, " 15"), 2},
      {"unpacked above the sum", index_of({top, a, b}, "16"), 2},
      {"unpacked below the sum", index_of({top, a, b}, "14"), 2},
      {"sum that wraps 64 bits to unpacked",
       index_of(
           {file_line("0", largest, "x"), file_line("1", largest, "y"), file_line("2", "2", "z")},
           "0"),
       2},
      {"no entries", "halvory-package-index 1\nunpacked 0\nentries 0\n", 3},
      {"entries word misspelt", "halvory-package-index 1\nunpacked 0\nentry 1\n" + top + "\n", 3},
      {"count above the lines", "halvory-package-index 1\nunpacked 0\nentries 2\n" + top + "\n", 5},
      {"count below the lines",
       "halvory-package-index 1\nunpacked 0\nentries 1\n" + top + "\n" + top + "\n", 5},
      {"empty line at the end", good + "\n", 7},
      {"no line feed at the end", good.substr(0, good.size() - 1), 6},
      // The fields of an entry line.
      {"other kind", with_b("fil" + b.substr(4)), 6},
      {"mode of three digits", with_b("file 644" + b.substr(9)), 6},
      {"mode of five digits", with_b("file 00644" + b.substr(9)), 6},
      {"mode not octal", with_b("file 0648" + b.substr(9)), 6},
      {"offset with a leading zero", with_b(file_line("0100", "10", "H/b.txt")), 6},
      {"offset past 63 bits", with_b(file_line("9223372036854775808", "10", "H/b.txt")), 6},
      {"offset that does not rise", with_b(file_line("40", "10", "H/b.txt")), 6},
      {"offset that falls", with_b(file_line("39", "10", "H/b.txt")), 6},
      {"negative size", with_b(file_line("100", "-10", "H/b.txt")), 6},
      {"method 1", with_b("file 0644 100 10 1 0badf00d 10 " + kHash11 + " H/b.txt"), 6},
      {"method 08", with_b("file 0644 100 10 08 0badf00d 10 " + kHash11 + " H/b.txt"), 6},
      {"method 94", with_b("file 0644 100 10 94 0badf00d 10 " + kHash11 + " H/b.txt"), 6},
      {"method 093", with_b("file 0644 100 10 093 0badf00d 10 " + kHash11 + " H/b.txt"), 6},
      {"crc32 in capitals", with_b("file 0644 100 10 0 0BADF00D 10 " + kHash11 + " H/b.txt"), 6},
      {"crc32 of seven digits", with_b("file 0644 100 10 0 badf00d 10 " + kHash11 + " H/b.txt"), 6},
      {"hash in capitals",
       with_b("file 0644 100 10 0 0badf00d 10 " + std::string(64, 'A') + " H/b.txt"), 6},
      {"hash one digit short",
       with_b("file 0644 100 10 0 0badf00d 10 " + kHash11.substr(1) + " H/b.txt"), 6},
      {"field missing", with_b("file 0644 100 10 0 0badf00d " + kHash11 + " H/b.txt"), 6},
      {"two spaces between fields",
       with_b("file 0644  100 10 0 0badf00d 10 " + kHash11 + " H/b.txt"), 6},
      {"no name", with_b("file 0644 100 10 0 0badf00d 10 " + kHash11 + " "), 6},
      {"no blank before the name", with_b("file 0644 100 10 0 0badf00d 10 " + kHash11), 6},
      {"carriage return at the end", with_b(b + "\r"), 6},
      // Kinds and names.
      {"file named as a folder", with_b(file_line("100", "10", "H/b/")), 6},
      {"folder named as a file", with_b(folder_line("100", "H/b")), 6},
      {"folder with a size", with_b("folder 0755 100 0 0 00000000 1 " + kEmptyHash + " H/b/"), 6},
      {"folder with compressed bytes",
       with_b("folder 0755 100 1 0 00000000 0 " + kEmptyHash + " H/b/"), 6},
      {"folder deflated", with_b("folder 0755 100 0 8 00000000 0 " + kEmptyHash + " H/b/"), 6},
      {"folder with a crc32", with_b("folder 0755 100 0 0 00000001 0 " + kEmptyHash + " H/b/"), 6},
      {"folder with the hash of some bytes",
       with_b("folder 0755 100 0 0 00000000 0 " + kHash11 + " H/b/"), 6},
      {"a name again", with_b(file_line("100", "10", "H/a.exe")), 6},
      {"a name again in other case", with_b(file_line("100", "10", "h/A.EXE")), 6},
      {"a file where a folder was", with_b(file_line("100", "10", "h")), 6},
      {"a folder where a file was", with_b(folder_line("100", "H/A.exe/")), 6},
      {"a bad name", with_b(file_line("100", "10", "H/con.txt")), 6},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = launcher::parse_package_index(c.text);
    // Zero stands for no line at fault, so this one comparison covers accepted and refused texts
    // alike.
    EXPECT_EQ(parsed.bad_line, c.refused_line);
    // A refused text must not hand back the entries read before the fault. The comparison works
    // both ways because an index without entries is itself refused, so an accepted one has at
    // least one.
    EXPECT_EQ(parsed.index.entries.empty(), c.refused_line != 0);
  }
}

// A version-2 index: the entries of `entry_lines` and then the patch lines.
std::string patched_index_of(const std::vector<std::string>& entry_lines,
                             const std::string& unpacked,
                             const std::vector<std::string>& patch_lines) {
  // The format line "halvory-package-index 1" is 23 characters long, so the cut leaves everything
  // from its line feed on, and only the version number changes.
  std::string text = "halvory-package-index 2" + index_of(entry_lines, unpacked).substr(23);
  text += "patches " + std::to_string(patch_lines.size()) + "\n";
  for (const std::string& line : patch_lines) text += line + "\n";
  return text;
}

TEST(PackageIndex, WritesPatchesAsVersionTwoAndReadsThemBack) {
  PackageIndex index = sample_index();
  // The values are the entry's position in the list, the patch's offset and size, then the size
  // and hash of the base. Offsets run on without a gap: 0 + 4096 = 4096, and 4096 + 1 = 4097 for
  // the third.
  index.patches.push_back({1, 0, 4096, 1843000, hash_of(kHash22)});
  index.patches.push_back({1, 4096, 1, 7, hash_of(kEmptyHash)});
  index.patches.push_back({3, 4097, 9000, 5000000000, hash_of(kHash11)});
  const std::string text = launcher::format_package_index(index);
  // The text names the entry where the structure holds its position, so 1 appears as the client's
  // name and 3 as the pak's. The part for the entries is the same as in version 1.
  const std::string expected = "halvory-package-index 2" + kSampleText.substr(23) +
                               "patches 3\n"
                               "patch 0 4096 1843000 " +
                               kHash22 +
                               " Halvory/brindelclient.exe\n"
                               "patch 4096 1 7 " +
                               kEmptyHash +
                               " Halvory/brindelclient.exe\n"
                               "patch 4097 9000 5000000000 " +
                               kHash11 + " Halvory/id1/pak1.pak\n";
  EXPECT_EQ(text, expected);
  const auto parsed = launcher::parse_package_index(text);
  ASSERT_TRUE(parsed.ok()) << "line " << parsed.bad_line;
  // The loop below indexes both lists, so a different count has to end the test here.
  ASSERT_EQ(parsed.index.patches.size(), index.patches.size());
  for (std::size_t i = 0; i < index.patches.size(); ++i) {
    const launcher::IndexPatch& got = parsed.index.patches[i];
    const launcher::IndexPatch& want = index.patches[i];
    // The position has to be found again from the name in the line, as the text does not contain
    // it.
    EXPECT_EQ(got.entry, want.entry);
    EXPECT_EQ(got.offset, want.offset);
    EXPECT_EQ(got.size, want.size);
    EXPECT_EQ(got.base_size, want.base_size);
    EXPECT_EQ(got.base_hash, want.base_hash);
  }
  // Without patches the same package is written as it always was.
  EXPECT_EQ(launcher::format_package_index(sample_index()), kSampleText);
}

TEST(PackageIndex, RefusesEveryMalformedPatchLine) {
  const std::string top = folder_line("0", "H/");
  const std::string a = file_line("40", "5", "H/a.exe");
  const std::string b = file_line("100", "10", "H/b.txt");
  // Takes each number as text, in the order of the line, so that a case can spoil a single field.
  const auto patch = [](const std::string& offset, const std::string& size,
                        const std::string& base_size, const std::string& hash,
                        const std::string& name) {
    return "patch " + offset + " " + size + " " + base_size + " " + hash + " " + name;
  };
  // Covers the bytes 0 to 2, so a second patch has to start at 3: an offset of 4 leaves a gap and
  // 2 overlaps.
  const std::string first = patch("0", "3", "4", kHash22, "H/a.exe");
  const auto with = [&](const std::vector<std::string>& lines) {
    return patched_index_of({top, a, b}, "15", lines);
  };
  // A version-2 text with a count of 0 is refused, which agrees with the formatter writing an
  // index without patches as version 1. The cases that alter the "patches" line build the same
  // text twice, once to search it and once to change it; the position holds for both because the
  // texts are equal.
  const std::vector<TextCase> cases = {
      {"one patch", with({first}), 0},
      {"two patches of one entry from two bases",
       with({first, patch("3", "1", "5", kEmptyHash, "H/a.exe")}), 0},
      {"a base of the entry's size but other bytes",
       with({patch("0", "3", "5", kHash22, "H/a.exe")}), 0},
      {"no patches", with({}), 7},
      {"patches word misspelt", with({first}).replace(with({first}).find("patches"), 7, "patchez"),
       7},
      {"count above the lines",
       with({first}).replace(with({first}).find("patches 1"), 9, "patches 2"), 9},
      {"first not at 0", with({patch("1", "3", "4", kHash22, "H/a.exe")}), 8},
      {"a gap between two", with({first, patch("4", "1", "5", kEmptyHash, "H/b.txt")}), 9},
      {"an overlap of two", with({first, patch("2", "1", "5", kEmptyHash, "H/b.txt")}), 9},
      {"empty patch", with({patch("0", "0", "4", kHash22, "H/a.exe")}), 8},
      {"size with a leading zero", with({patch("0", "03", "4", kHash22, "H/a.exe")}), 8},
      {"size past 63 bits", with({patch("0", "9223372036854775808", "4", kHash22, "H/a.exe")}), 8},
      {"base size with a sign", with({patch("0", "3", "+4", kHash22, "H/a.exe")}), 8},
      {"base hash in capitals", with({patch("0", "3", "4", std::string(64, 'B'), "H/a.exe")}), 8},
      {"field missing", with({"patch 0 3 " + kHash22 + " H/a.exe"}), 8},
      {"two spaces between fields", with({"patch 0  3 4 " + kHash22 + " H/a.exe"}), 8},
      {"no name", with({patch("0", "3", "4", kHash22, "")}), 8},
      {"a name the index does not have", with({patch("0", "3", "4", kHash22, "H/c.txt")}), 8},
      {"a name in other case", with({patch("0", "3", "4", kHash22, "h/A.EXE")}), 8},
      {"a folder's name", with({patch("0", "3", "4", kHash22, "H/")}), 8},
      {"the entry's own content as base", with({patch("0", "3", "5", kHash11, "H/a.exe")}), 8},
      {"one base twice for an entry", with({first, patch("3", "1", "4", kHash22, "H/a.exe")}), 9},
      {"a line after the patches", with({first}) + b + "\n", 9},
      {"patch lines in a version-1 index",
       index_of({top, a, b}, "15") + "patches 1\n" + first + "\n", 7},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = launcher::parse_package_index(c.text);
    EXPECT_EQ(parsed.bad_line, c.refused_line);
    // A fault among the patches must empty the entries too, although these were sound.
    EXPECT_EQ(parsed.index.entries.empty(), c.refused_line != 0);
  }
}

// The name is a std::string so that it can contain a zero byte. No fault means the name is
// allowed; otherwise the exact wording is compared.
struct NameCase {
  std::string name;
  std::optional<std::string> fault;
};

// Holds each name against the rule function and against the parser, so that the two cannot drift
// apart. The device names show how far that rule reaches: case, an extension and a blank before
// the extension make no difference, but "COM0", "LPT10.dat" and "CONSOLE.txt" are ordinary names.
// Some literals are split so that a hex escape does not take in the letter after it.
TEST(PackageIndex, HoldsEveryNameToTheRules) {
  const std::vector<NameCase> cases = {
      {"Halvory/id1/pak0.pak", std::nullopt},
      {"Halvory/", std::nullopt},
      {"a b/c d.txt", std::nullopt},
      {".hidden/a", std::nullopt},
      {"Halvory/L\xC3\xA9"
       "ame.txt",
       std::nullopt},
      {"\xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9F\x8E\xAE.bin", std::nullopt},
      {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF", std::nullopt},  // edges of UTF-8
      {"CONSOLE.txt", std::nullopt},
      {"COM0", std::nullopt},
      {"LPT10.dat", std::nullopt},
      {"xcon", std::nullopt},
      {std::string(200, 'n'), std::nullopt},
      {"", "is empty"},
      {std::string(201, 'n'), "is longer than 200 bytes"},
      {"CON", "a component is a device name of Windows"},
      {"con.txt", "a component is a device name of Windows"},
      {"a/LPT9.dat", "a component is a device name of Windows"},
      {"Nul.tar.gz", "a component is a device name of Windows"},
      {"aux/", "a component is a device name of Windows"},
      {"prn .txt", "a component is a device name of Windows"},
      {"com\xC2\xB9.log", "a component is a device name of Windows"},
      {"a. /b", "a component ends in a blank"},
      {"a/b.", "a component ends in a dot"},
      {"a./", "a component ends in a dot"},
      {"x:y", "holds a colon"},
      {"a<b", "holds a less-than sign"},
      {"a>b", "holds a greater-than sign"},
      {"a\"b", "holds a double quote"},
      {"a\\b", "holds a backslash"},
      {"a|b", "holds a vertical bar"},
      {"a?b", "holds a question mark"},
      {"a*b", "holds an asterisk"},
      {"a\tb", "holds a control character"},
      {"a\x7F", "holds a control character"},
      {std::string("a\0b", 3), "holds a control character"},
      {"a//b", "has an empty component"},
      {"/a", "has an empty component"},
      {"a//", "has an empty component"},
      {"/", "has an empty component"},
      {"./a", "has a \".\" component"},
      {"a/../b", "has a \"..\" component"},
      {"..", "has a \"..\" component"},
      {"\xC0\xAF", "is not UTF-8"},          // overlong "/"
      {"\xE0\x80\xAF", "is not UTF-8"},      // overlong "/" in three bytes
      {"\xF0\x80\x80\xAF", "is not UTF-8"},  // overlong "/" in four bytes
      {"\xED\xA0\x80", "is not UTF-8"},      // a surrogate
      {"\xF4\x90\x80\x80", "is not UTF-8"},  // above U+10FFFF
      {"a\x80", "is not UTF-8"},             // a lone continuation byte
      {"\xE6\x97", "is not UTF-8"},          // cut short
      {"\xFF", "is not UTF-8"},
  };
  for (const NameCase& c : cases) {
    // Prints the name with its control bytes escaped, so that a failure message stays readable.
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(launcher::entry_name_fault(c.name), c.fault);
    // The test for an empty name comes first because back() on an empty string is undefined.
    const bool as_folder = !c.name.empty() && c.name.back() == '/';
    // The line is sound apart from the name: a trailing slash gets a folder line with a total of
    // 0, anything else a file of one byte with a total of 1. Without that choice, a good folder
    // name would be refused for its kind.
    const std::string text =
        index_of({as_folder ? folder_line("0", c.name) : file_line("0", "1", c.name)},
                 as_folder ? "0" : "1");
    EXPECT_EQ(launcher::parse_package_index(text).bad_line, c.fault ? 4u : 0u);
  }
}

// An index of `text_size` bytes exactly, all of it files. The lines are
// counted as they are added, so that the text is written once.
std::string index_of_size(std::size_t text_size) {
  // The size asked for has to be well above 300 bytes; otherwise the first loop adds no entry and
  // there is no name to lengthen.
  PackageIndex index;
  const auto header_size = [&] {
    // Formats the header with an entry count of 0, which takes one digit, and adds the further
    // digits of the real count: 150000 entries need 6 - 1 = 5 more. The current total is passed in
    // because its length grows as well.
    return launcher::format_package_index(PackageIndex{index.unpacked, {}, {}}).size() +
           std::to_string(index.entries.size()).size() - 1;
  };
  const auto line_size = [](const IndexEntry& entry) {
    // The difference between an index with one entry and one with none is the line itself, as the
    // counts 1 and 0 both take one digit.
    return launcher::format_package_index(PackageIndex{0, {entry}, {}}).size() -
           launcher::format_package_index(PackageIndex{0, {}, {}}).size();
  };
  // A running sum, since formatting the whole index in each round would make the work grow with
  // the square of the number of entries.
  std::size_t lines_size = 0;
  std::uint64_t offset = 0;
  // Whole lines up to a few hundred bytes short of the size.
  while (header_size() + lines_size + 300 < text_size) {
    // The offset goes into the name too, which makes each name different, and it rises by 100 a
    // round as the parser demands.
    index.entries.push_back(
        file("Halvory/id1/maps/m" + std::to_string(offset) + ".bsp", offset, 3, 3));
    index.unpacked += 3;
    lines_size += line_size(index.entries.back());
    offset += 100;
  }
  // The rest in the length of the last names.
  std::size_t missing = text_size - header_size() - lines_size;
  // At most 300 bytes are left to fill, which may be more than one name can take, so the filling
  // moves backwards from the last entry until nothing is missing.
  for (auto it = index.entries.rbegin(); missing > 0; ++it) {
    // Fills a name up to the length limit at most, as a longer one would make the index refused
    // for its name and not for its size.
    const std::size_t added = std::min(launcher::kIndexNameMaxBytes - it->name.size(), missing);
    // Added at the front, so that the number that tells the names apart and the ".bsp" ending stay
    // as they are. Each byte added to a name makes the text one byte longer.
    it->name.insert(0, added, 'x');
    missing -= added;
  }
  return launcher::format_package_index(index);
}

TEST(PackageIndex, AcceptsTheLargestIndexAndNoByteMore) {
  const std::string largest = index_of_size(launcher::kPackageIndexMaxBytes);
  // Checks the helper first: at any other size the tests around the limit would prove nothing.
  ASSERT_EQ(largest.size(), launcher::kPackageIndexMaxBytes);
  const auto parsed = launcher::parse_package_index(largest);
  ASSERT_TRUE(parsed.ok()) << "line " << parsed.bad_line;
  EXPECT_GT(parsed.index.entries.size(), 100000u);

  // One byte more in the first name, which is still sound: the line feed
  // that ends the last line is the byte past the limit.
  std::string too_large = largest;
  // The first ".bsp" followed by a line feed ends the first entry's name. Inserting before it
  // turns "m0.bsp" into "m0y.bsp", still a valid name that no other entry has.
  const std::size_t first_entry_end = too_large.find(".bsp\n");
  too_large.insert(first_entry_end, "y");
  // Three header lines and one line for each entry give the number of the last line.
  const std::size_t lines = 3 + parsed.index.entries.size();
  EXPECT_EQ(launcher::parse_package_index(too_large).bad_line, lines);
  // Far past it, the line that crosses the limit is named, not a later one.
  EXPECT_EQ(launcher::parse_package_index(too_large + too_large.substr(too_large.find('\n') + 1))
                .bad_line,
            lines);
}

}  // namespace
