/*
 * Tests the framing that Encoding::Serial puts around a record: a four-byte ID, a two-byte
 * version, then the body. Two small record types stand in for real ones. Probe lets a test choose
 * the framing and records what parse_body received, and Plain shows the defaults of the base
 * class. Decoding checks the ID, then the version, and only then hands over the body.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "fatal_stop.h"
#include "stop_sources.h"
#include "util/encoding.h"
#include "util/panic.h"

namespace {

using encoding_test::kEncodingSource;
using test_support::fatal_stop;

// A record type whose ID, versions and body are set by the test, and which
// keeps what decode handed to parse_body.
class Probe final : public Encoding::Serial {
 public:
  // An empty supported text does not mean that no version is accepted; it selects the default of
  // the base class.
  Probe(std::string own_id, std::string own_version = "01", std::string supported = "")
      : id_(std::move(own_id)),
        version_(std::move(own_version)),
        supported_(std::move(supported)) {}

  std::string body() const override { return body_; }
  void parse_body(const std::string& body, const std::string& version) override {
    // Counting the calls lets a test tell an empty body that was handed over from a parse_body
    // that did not run.
    ++calls;
    parsed_body = body;
    parsed_version = version;
  }
  std::string id() const override { return id_; }
  std::string version() const override { return version_; }
  std::string supported_versions() const override {
    return supported_.empty() ? Serial::supported_versions() : supported_;
  }

  // Public so that a test can replace the body; encode must pass it through as it is, even when
  // empty.
  std::string body_ = "{x}";
  int calls = 0;
  std::string parsed_body;
  std::string parsed_version;

 private:
  std::string id_;
  std::string version_;
  std::string supported_;
};

// Leaves version() and supported_versions() to Encoding::Serial.
class Plain final : public Encoding::Serial {
 public:
  std::string body() const override { return "{x}"; }
  void parse_body(const std::string& body, const std::string& version) override {
    parsed = body + "/" + version;
  }
  std::string id() const override { return "PARM"; }
  std::string parsed;
};

TEST(RecordTest, EncodeFramesTheBodyWithIdAndVersion) {
  EXPECT_EQ(Plain().encode(), "PARM01{x}");
  Probe probe("ABCD", "07");
  probe.body_ = "";
  EXPECT_EQ(probe.encode(), "ABCD07") << "the body is not examined";
}

TEST(RecordDeathTest, EncodeStopsOnAnIdOrVersionOfTheWrongLength) {
  // Each case breaks one length, either the ID's four bytes or the version's two, on the short or
  // the long side. Nothing but the PANIC line is expected on standard error.
  const Probe cases[] = {Probe("PAR"), Probe("PARMS"), Probe(""), Probe("PARM", "1"),
                         Probe("PARM", "001")};
  for (const Probe& probe : cases) {
    SCOPED_TRACE(probe.id() + " " + probe.version());
    EXPECT_EXIT(probe.encode(), testing::ExitedWithCode(util::kPanicExitStatus),
                fatal_stop("", kEncodingSource));
  }
}

TEST(RecordTest, DecodeHandsTheBodyUpToItsFirstNulToParseBody) {
  struct Case {
    std::string data;
    std::string supported;
    std::string body;
    std::string version;
  };
  // The body starts at byte 6 and ends at the first NUL, so "{y}" in the second case is ignored. A
  // record without a body is valid at this level and yields an empty one. Supported versions are
  // written one after another without a separator: "0102" accepts 01 and 02, and parse_body is
  // told which one the data carried.
  const Case cases[] = {
      {"PARM01{x}", "", "{x}", "01"},
      {std::string("PARM01{x}\0{y}", 13), "", "{x}", "01"},
      {"PARM01", "", "", "01"},
      {std::string("PARM01\0x", 8), "", "", "01"},
      {"PARM02{a;b}", "0102", "{a;b}", "02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("data " + c.data);
    // The probe's own version stays 01 in each case, so accepting 02 depends on the supported list
    // alone.
    Probe probe("PARM", "01", c.supported);
    probe.decode(c.data);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.parsed_body, c.body);
    EXPECT_EQ(probe.parsed_version, c.version);
  }
  Plain plain;
  plain.decode("PARM01{y}");
  EXPECT_EQ(plain.parsed, "{y}/01");
}

TEST(RecordDeathTest, DecodeStopsOnMissingOrForeignFraming) {
  struct Case {
    std::string data;
    std::string id;
    std::string lines;
  };
  // The ID is compared with case and before the version: "abcd" has no version either, yet the ID
  // is what gets reported. Empty data has a message of its own.
  const Case cases[] = {
      {"", "PARM", "ERROR: Data was empty\n"},
      {"PARM01{x}", "PRMS", "ERROR: Invalid ID PARM (expected PRMS)\n"},
      {"parm01{x}", "PARM", "ERROR: Invalid ID parm (expected PARM)\n"},
      {"abcd", "PARM", "ERROR: Invalid ID abcd (expected PARM)\n"},
      {"PARM02{x}", "PARM", "ERROR: For PARM: Unsupported version 02 (expected 01)\n"},
      {"PARM1x{x}", "PARM", "ERROR: For PARM: Unsupported version 1x (expected 01)\n"},
      // Too short for a whole version, although "" and "0" occur within "01".
      {"PARM", "PARM", "ERROR: For PARM: Unsupported version  (expected 01)\n"},
      {"PARM0", "PARM", "ERROR: For PARM: Unsupported version 0 (expected 01)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("data " + c.data + " into " + c.id);
    Probe probe(c.id);
    EXPECT_EXIT(probe.decode(c.data), testing::ExitedWithCode(util::kPanicExitStatus),
                fatal_stop(c.lines, kEncodingSource));
  }
}

// Lengths 1 to 3 are neither empty nor long enough for an ID. They raise an exception the caller
// can catch, where empty data ends the process.
TEST(RecordTest, DataOfOneToThreeBytesThrowsBeforeAnyTest) {
  for (const std::string data : {"P", "PA", "xyz"}) {
    SCOPED_TRACE("data " + data);
    Probe probe("PARM");
    // GoogleTest allows one stderr capture at a time; GetCapturedStderr below ends this one before
    // the next round starts another.
    testing::internal::CaptureStderr();
    EXPECT_THROW(probe.decode(data), std::out_of_range);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no ERROR line";
    EXPECT_EQ(probe.calls, 0);
  }
}

}  // namespace
