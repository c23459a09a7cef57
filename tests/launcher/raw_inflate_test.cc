// The inflating of one entry's deflated data, held whole or streamed: both
// give the same bytes and the same step for sound data and for each way the
// data can be wrong, fed in pieces as the staging feeds it, and one inflater
// serves entry after entry whatever the one before it was.
#include "raw_inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace launcher {
namespace {

// Raw deflate data (no wrapper), as a zip entry stores it.
std::string raw_deflate(const std::string& data) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string packed(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

// Text that compresses about as prose does; the same every time.
std::string prose(std::size_t size) {
  static const char* const kWords[] = {"the",     "launcher", "stages", "entry", "of",
                                       "package", "index",    "a",      "bytes", "disk"};
  std::string text;
  std::uint32_t state = 12345;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    text += kWords[(state >> 16) % 10];
    text += (state >> 8) % 13 == 0 ? '\n' : ' ';
  }
  text.resize(size);
  return text;
}

struct Fed {
  RawInflate::Step step = RawInflate::Step::kMore;
  std::string out;
  std::size_t left_over = 0;
};

// Feeds `data` in pieces of `piece` bytes after announcing the entry's sizes,
// until a step other than kMore; `out` says false once `stop_after` pieces
// came out.
Fed feed(RawInflate& inflater, const std::string& data, std::uint64_t compressed,
         std::uint64_t size, std::size_t piece = 4096, std::size_t stop_after = SIZE_MAX) {
  Fed fed;
  EXPECT_TRUE(inflater.restart(compressed, size));
  std::vector<unsigned char> output(64 * 1024);
  std::size_t pieces_out = 0;
  const auto out = [&](const unsigned char* bytes, std::size_t made) {
    EXPECT_LE(made, output.size());
    fed.out.append(reinterpret_cast<const char*>(bytes), made);
    return ++pieces_out < stop_after;
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  for (std::size_t at = 0; at < data.size() && fed.step == RawInflate::Step::kMore;) {
    const std::size_t size_now = std::min(piece, data.size() - at);
    fed.step =
        inflater.inflate(bytes + at, size_now, output.data(), output.size(), out, fed.left_over);
    at += size_now;
  }
  return fed;
}

enum class Road { kWhole, kStreamed };

// What the index says of the data given: the held road takes it as it is;
// the streamed road is had by an unpacked size too large to hold.
std::uint64_t announced_size(Road road, std::uint64_t size) {
  return road == Road::kWhole ? size : kWholeInflateBytes + 1;
}

struct InflateCase {
  const char* name;
  std::string given;
  std::uint64_t compressed;  // as announced
  std::uint64_t size;        // as announced
  RawInflate::Step step;
  std::string out;
  std::size_t left_over;
};

std::vector<InflateCase> inflate_cases() {
  const std::string text = prose(300 * 1024);
  const std::string packed = raw_deflate(text);
  // The first block says it is the last and of the reserved type 3.
  const std::string no_deflate = "\x07" + std::string(1000, 'x');
  const std::string tiny = prose(100);
  return {
      {"sound", packed, packed.size(), text.size(), RawInflate::Step::kEnd, text, 0},
      {"empty_entry", raw_deflate(""), raw_deflate("").size(), 0, RawInflate::Step::kEnd, "", 0},
      {"bytes_after_the_stream", packed + "tail", packed.size() + 4, text.size(),
       RawInflate::Step::kEnd, text, 4},
      {"more_bytes_than_announced", packed + "tail", packed.size(), text.size(),
       RawInflate::Step::kEnd, text, 4},
      {"inflates_past_its_size", packed, packed.size(), text.size() / 2, RawInflate::Step::kEnd,
       text, 0},
      {"tiny_entry_past_its_size", raw_deflate(tiny), raw_deflate(tiny).size(), 10,
       RawInflate::Step::kEnd, tiny, 0},
      {"no_deflate_stream", no_deflate, no_deflate.size(), text.size(), RawInflate::Step::kBad, "",
       0},
  };
}

class RawInflateTest : public ::testing::TestWithParam<Road> {};

TEST_P(RawInflateTest, EachCaseGivesTheStreamsBytesAndStep) {
  for (const InflateCase& c : inflate_cases()) {
    SCOPED_TRACE(c.name);
    RawInflate inflater;
    ASSERT_TRUE(inflater.ready());
    const Fed fed = feed(inflater, c.given, c.compressed, announced_size(GetParam(), c.size));
    EXPECT_EQ(fed.step, c.step);
    EXPECT_EQ(fed.out.size(), c.out.size());
    EXPECT_TRUE(fed.out == c.out);
    if (c.step == RawInflate::Step::kEnd) {
      EXPECT_EQ(fed.left_over, c.left_over);
    }
  }
}

TEST_P(RawInflateTest, DataCutShortGivesWhatItHoldsAndNoEnd) {
  const std::string text = prose(300 * 1024);
  const std::string packed = raw_deflate(text);
  const std::string cut = packed.substr(0, packed.size() - 100);
  RawInflate inflater;
  const Fed fed = feed(inflater, cut, cut.size(), announced_size(GetParam(), text.size()));
  EXPECT_EQ(fed.step, RawInflate::Step::kMore);
  ASSERT_GT(fed.out.size(), text.size() / 2);
  ASSERT_LT(fed.out.size(), text.size());
  EXPECT_TRUE(text.compare(0, fed.out.size(), fed.out) == 0);
}

TEST_P(RawInflateTest, OutSayingNoStopsIt) {
  const std::string text = prose(300 * 1024);
  const std::string packed = raw_deflate(text);
  RawInflate inflater;
  const Fed fed = feed(inflater, packed, packed.size(), announced_size(GetParam(), text.size()),
                       packed.size(), 1);
  EXPECT_EQ(fed.step, RawInflate::Step::kStopped);
  ASSERT_FALSE(fed.out.empty());
  EXPECT_LT(fed.out.size(), text.size());
}

INSTANTIATE_TEST_SUITE_P(Roads, RawInflateTest, ::testing::Values(Road::kWhole, Road::kStreamed),
                         [](const ::testing::TestParamInfo<Road>& road) {
                           return road.param == Road::kWhole ? "Whole" : "Streamed";
                         });

// After every kind of end, on either road, the next entry still inflates.
TEST(RawInflateReuseTest, OneInflaterServesEntryAfterEntry) {
  const std::string sound = prose(200 * 1024);
  const std::string packed = raw_deflate(sound);
  RawInflate inflater;
  for (const InflateCase& c : inflate_cases()) {
    for (Road road : {Road::kWhole, Road::kStreamed}) {
      SCOPED_TRACE(c.name);
      feed(inflater, c.given, c.compressed, announced_size(road, c.size), 4096, 3);
      for (Road next : {Road::kStreamed, Road::kWhole}) {
        const Fed fed = feed(inflater, packed, packed.size(), announced_size(next, sound.size()));
        EXPECT_EQ(fed.step, RawInflate::Step::kEnd);
        EXPECT_TRUE(fed.out == sound);
      }
    }
  }
}

}  // namespace
}  // namespace launcher
