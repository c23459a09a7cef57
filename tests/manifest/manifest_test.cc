// The manifest body: the exact text it is written as, and what parsing
// accepts and refuses (every line checked, nothing guessed).
#include "manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest_samples.h"

namespace {

using launcher::ManifestError;

// Parentheses matter here: braces would pick the list constructor and give a two-character string.
// The 64 digits are the length that the cases below hold a hash to, since 63 and 65 are refused.
const std::string kHash11(64, '1');
// The fill constructor repeats a single character, so a two-digit pattern needs a loop: 32 rounds
// of "fe" give 64 digits. Unlike the all-digit hashes, this one puts lower-case letters into the
// expected text.
const std::string kHashFe = [] {
  std::string hex;
  for (int i = 0; i < 32; ++i) hex += "fe";
  return hex;
}();

// The line numbers used throughout come from this text: 1 is the format, 2 the serial, 3 the
// expiry, and 4 to 7 are the four files. A change to the sample manifest therefore shifts the
// numbers expected in the case table.
std::string sample_body() {
  return launcher::format_manifest_body(manifest_test::sample_manifest());
}

// The sample body with its line `number` (1-based) replaced by `text`, which
// may hold several lines or none.
std::string with_line(std::size_t number, const std::string& text) {
  const std::string body = sample_body();
  std::size_t start = 0;
  for (std::size_t i = 1; i < number; ++i) start = body.find('\n', start) + 1;
  // The end lies past the line feed, so the old line goes together with its ending. A replacement
  // has to bring its own "\n", or it runs into the next line; an empty one removes the line and
  // moves the later ones up.
  const std::size_t end = body.find('\n', start) + 1;
  return body.substr(0, start) + text + body.substr(end);
}

// The expected text is spelled out rather than parsed back, because a mistake made alike in
// writing and in parsing would pass a round trip. It also pins down that the body ends in a line
// feed and that a file of size 0 is written like the others.
TEST(ManifestBody, IsWrittenInTheDocumentedForm) {
  const std::string hash22(64, '2');
  const std::string hash33(64, '3');
  EXPECT_EQ(sample_body(),
            "halvory-manifest 2\n"
            "serial 7\n"
            "expires 2030-01-01T00:00:00Z\n"
            "file BrindelLauncher-Win32_Version.txt 2 " +
                kHash11 +
                "\n"
                "file Halvory-Win32_Version.txt 10 " +
                hash22 +
                "\n"
                "file Halvory-Win32.zip 123456789 " +
                hash33 +
                "\n"
                "file brindel_shareware.zip 0 " +
                kHashFe + "\n");
}

TEST(ManifestBody, ReadsBackWhatWasWritten) {
  const auto parsed = launcher::parse_manifest_body(sample_body());
  // An assertion that stops the test, as the comparisons below are of no use on a refused body.
  // The error and the line number go into the message to show where parsing gave up.
  ASSERT_TRUE(parsed.ok()) << describe(parsed.error) << " line " << parsed.line;
  const launcher::Manifest expected = manifest_test::sample_manifest();
  EXPECT_EQ(parsed.manifest.serial, expected.serial);
  EXPECT_EQ(parsed.manifest.expires, expected.expires);
  // The loop indexes both lists with the same `i`, so a difference in length has to end the test
  // before it reads past the shorter one.
  ASSERT_EQ(parsed.manifest.files.size(), expected.files.size());
  for (std::size_t i = 0; i < expected.files.size(); ++i) {
    EXPECT_EQ(parsed.manifest.files[i].name, expected.files[i].name);
    EXPECT_EQ(parsed.manifest.files[i].size, expected.files[i].size);
    EXPECT_EQ(parsed.manifest.files[i].hash, expected.files[i].hash);
  }
  EXPECT_EQ(launcher::find_manifest_file(parsed.manifest, "Halvory-Win32.zip")->size, 123456789u);
  // Lookup is by exact name: the same letters in another case find nothing, and the result is then
  // a null pointer.
  EXPECT_EQ(launcher::find_manifest_file(parsed.manifest, "Halvory-Win32.ZIP"), nullptr);
}

// One altered body and the line at which parsing must give up. The body is a std::string because
// one case holds a zero byte, at which a plain C string would end.
struct BodyCase {
  const char* name;
  std::string body;
  std::size_t refused_line;  // 0: accepted
};

TEST(ManifestBody, RefusesEveryMalformedLine) {
  // Has no line feed, so that a case can add a further field before ending the line.
  const std::string file = "file a.zip 5 " + kHash11;
  // The numeric limits come in pairs, the last accepted value and the first refused: 2^64 - 1 and
  // 2^64 for the serial, 2^63 - 1 and 2^63 for a size, 128 and 129 characters for a name. The case
  // with a zero byte passes the length 11 explicitly, as the string would otherwise end at that
  // byte.
  const std::vector<BodyCase> cases = {
      // Limits that are still inside the format.
      {"largest serial", with_line(2, "serial 18446744073709551615\n"), 0},
      {"serial zero", with_line(2, "serial 0\n"), 0},
      {"largest size", with_line(4, "file a 9223372036854775807 " + kHash11 + "\n"), 0},
      {"name of 128 characters",
       with_line(4, "file " + std::string(128, 'n') + " 1 " + kHash11 + "\n"), 0},
      {"one file only", sample_body().substr(0, sample_body().find("file Halvory-Win32_Version")),
       0},
      // The format line.
      {"the previous format version, with BLAKE2b hashes", with_line(1, "halvory-manifest 1\n"), 1},
      {"a later format version", with_line(1, "halvory-manifest 3\n"), 1},
      {"format line with a space after it", with_line(1, "halvory-manifest 2 \n"), 1},
      {"empty text", "", 1},
      {"no line end at the end", sample_body().substr(0, sample_body().size() - 1), 7},
      {"carriage returns", with_line(1, "halvory-manifest 2\r\n"), 1},
      // The serial.
      {"serial one past 64 bits", with_line(2, "serial 18446744073709551616\n"), 2},
      {"serial with a leading zero", with_line(2, "serial 07\n"), 2},
      {"negative serial", with_line(2, "serial -7\n"), 2},
      {"serial with a plus", with_line(2, "serial +7\n"), 2},
      {"serial missing", with_line(2, "serial\n"), 2},
      {"serial line missing", with_line(2, ""), 2},
      {"two spaces", with_line(2, "serial  7\n"), 2},
      {"tab", with_line(2, "serial\t7\n"), 2},
      {"trailing space", with_line(2, "serial 7 \n"), 2},
      // The expiry.
      {"30 February", with_line(3, "expires 2030-02-30T00:00:00Z\n"), 3},
      {"29 February of a year that is no leap year", with_line(3, "expires 2100-02-29T00:00:00Z\n"),
       3},
      {"no zone letter", with_line(3, "expires 2030-01-01T00:00:00\n"), 3},
      {"local time with offset", with_line(3, "expires 2030-01-01T00:00:00+01:00\n"), 3},
      {"space for T", with_line(3, "expires 2030-01-01 00:00:00Z\n"), 3},
      {"leap second", with_line(3, "expires 2030-06-30T23:59:60Z\n"), 3},
      {"before 1970", with_line(3, "expires 1969-12-31T23:59:59Z\n"), 3},
      // File lines.
      {"no file line", sample_body().substr(0, sample_body().find("file ")), 4},
      {"size one past 63 bits", with_line(4, "file a 9223372036854775808 " + kHash11 + "\n"), 4},
      {"huge size", with_line(4, "file a 99999999999999999999999999 " + kHash11 + "\n"), 4},
      {"negative size", with_line(4, "file a -1 " + kHash11 + "\n"), 4},
      {"size with a leading zero", with_line(4, "file a 05 " + kHash11 + "\n"), 4},
      {"size missing", with_line(4, "file a " + kHash11 + "\n"), 4},
      {"hash in capitals", with_line(4, "file a 5 " + std::string(64, 'A') + "\n"), 4},
      {"hash one digit short", with_line(4, "file a 5 " + kHash11.substr(1) + "\n"), 4},
      {"hash one digit long", with_line(4, "file a 5 " + kHash11 + "1\n"), 4},
      {"hash not hex", with_line(4, "file a 5 " + std::string(63, '1') + "g\n"), 4},
      {"name with a slash", with_line(4, "file id1/pak0.pak 5 " + kHash11 + "\n"), 4},
      {"name that climbs", with_line(4, "file .. 5 " + kHash11 + "\n"), 4},
      {"hidden name", with_line(4, "file .hidden 5 " + kHash11 + "\n"), 4},
      {"name like an option", with_line(4, "file -f 5 " + kHash11 + "\n"), 4},
      {"name with a backslash", with_line(4, "file a\\b 5 " + kHash11 + "\n"), 4},
      {"name with a byte above ASCII", with_line(4, "file caf\xc3\xa9 5 " + kHash11 + "\n"), 4},
      {"name of 129 characters",
       with_line(4, "file " + std::string(129, 'n') + " 1 " + kHash11 + "\n"), 4},
      {"same name twice", with_line(5, file + "\n" + file + "\n"), 6},
      {"a name listed again", with_line(7, "file Halvory-Win32.zip 5 " + kHash11 + "\n"), 7},
      {"extra field", with_line(4, file + " x\n"), 4},
      {"other word", with_line(4, "fila a.zip 5 " + kHash11 + "\n"), 4},
      {"empty line", with_line(5, "\n"), 5},
      {"zero byte", with_line(5, std::string("file a\0b 5 ", 11) + kHash11 + "\n"), 5},
      {"signature line in the body", with_line(7, "signature x y\n"), 7},
      {"lines out of order", with_line(2, "expires 2030-01-01T00:00:00Z\n"), 2},
      // The rollout line, between the expiry and the files.
      {"a rollout", with_line(3, "expires 2030-01-01T00:00:00Z\nrollout 30 2027-01\n"), 0},
      {"no share", with_line(3, "expires 2030-01-01T00:00:00Z\nrollout 0 v 1.2 beta\n"), 0},
      {"share 99", with_line(3, "expires 2030-01-01T00:00:00Z\nrollout 99 v\n"), 0},
      {"share 100, which is no rollout",
       with_line(3, "expires 2030-01-01T00:00:00Z\nrollout 100 v\n"), 4},
      {"share with a leading zero", with_line(3, "expires 2030-01-01T00:00:00Z\nrollout 030 v\n"),
       4},
      {"negative share", with_line(3, "expires 2030-01-01T00:00:00Z\nrollout -1 v\n"), 4},
      {"no replaced version", with_line(3, "expires 2030-01-01T00:00:00Z\nrollout 30\n"), 4},
      {"empty replaced version", with_line(3, "expires 2030-01-01T00:00:00Z\nrollout 30 \n"), 4},
      {"replaced version with two spaces",
       with_line(3, "expires 2030-01-01T00:00:00Z\nrollout 30 v  1\n"), 4},
      {"replaced version ending in a space",
       with_line(3, "expires 2030-01-01T00:00:00Z\nrollout 30 v1 \n"), 4},
      {"replaced version with a tab",
       with_line(3, "expires 2030-01-01T00:00:00Z\nrollout 30 v\t1\n"), 4},
      {"replaced version above ASCII",
       with_line(3, "expires 2030-01-01T00:00:00Z\nrollout 30 caf\xc3\xa9\n"), 4},
      {"replaced version of 200 characters",
       with_line(3, "expires 2030-01-01T00:00:00Z\nrollout 30 " + std::string(200, 'v') + "\n"), 0},
      {"replaced version of 201 characters",
       with_line(3, "expires 2030-01-01T00:00:00Z\nrollout 30 " + std::string(201, 'v') + "\n"), 4},
      {"rollout without a file after it",
       sample_body().substr(0, sample_body().find("file ")) + "rollout 30 v\n", 5},
      {"rollout twice", with_line(3, "expires 2030-01-01T00:00:00Z\nrollout 30 v\nrollout 40 v\n"),
       5},
      {"rollout after the files", sample_body() + "rollout 30 v\n", 8},
      {"rollout before the expiry", with_line(3, "rollout 30 v\nexpires 2030-01-01T00:00:00Z\n"),
       3},
  };
  for (const BodyCase& c : cases) {
    // Adds the case's name to a failure, which would otherwise show only the line numbers of this
    // shared loop.
    SCOPED_TRACE(c.name);
    const auto parsed = launcher::parse_manifest_body(c.body);
    if (c.refused_line == 0) {
      EXPECT_TRUE(parsed.ok()) << describe(parsed.error) << " line " << parsed.line;
    } else {
      EXPECT_EQ(parsed.error, ManifestError::kMalformed);
      // Checking the line as well as the error keeps a case from passing because some other line
      // was refused. These are expectations, not assertions, so one failing case does not hide the
      // rest.
      EXPECT_EQ(parsed.line, c.refused_line);
    }
  }
}

// A manifest without a rollout reads as one for every installation, and one
// with a rollout is written with exactly the line it is read from.
TEST(ManifestBody, CarriesARolloutOnlyWhereItHasOne) {
  const auto plain = launcher::parse_manifest_body(sample_body());
  ASSERT_TRUE(plain.ok());
  EXPECT_FALSE(plain.manifest.rollout.has_value());

  launcher::Manifest rolled = manifest_test::sample_manifest();
  // The replaced version holds a blank on purpose: it runs to the end of the line instead of
  // stopping at the next space.
  rolled.rollout = launcher::Rollout{30, "2027-01 beta"};
  const std::string body = launcher::format_manifest_body(rolled);
  EXPECT_EQ(body, with_line(3, "expires 2030-01-01T00:00:00Z\nrollout 30 2027-01 beta\n"));
  const auto parsed = launcher::parse_manifest_body(body);
  ASSERT_TRUE(parsed.ok()) << describe(parsed.error) << " line " << parsed.line;
  // Has to stop the test, since dereferencing an empty optional below would be undefined.
  ASSERT_TRUE(parsed.manifest.rollout.has_value());
  // The extra parentheses keep the preprocessor from taking the comma inside the braces as one
  // between macro arguments.
  EXPECT_EQ(*parsed.manifest.rollout, (launcher::Rollout{30, "2027-01 beta"}));
  // The rollout line must neither count as a file nor take the place of one.
  EXPECT_EQ(parsed.manifest.files.size(), rolled.files.size());
}

// Uses 2^63 - 1, the largest size the format accepts. A 32-bit field on the way would keep just
// the low half, and a double would round it up by one; either shows in the number or in the text
// written back.
TEST(ManifestBody, KeepsSizesBeyond32Bits) {
  const auto parsed =
      launcher::parse_manifest_body(with_line(4, "file a 9223372036854775807 " + kHash11 + "\n"));
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.manifest.files[0].size, 9223372036854775807u);
  EXPECT_EQ(launcher::format_manifest_body(parsed.manifest),
            with_line(4, "file a 9223372036854775807 " + kHash11 + "\n"));
}

}  // namespace
