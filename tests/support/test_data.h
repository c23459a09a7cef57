// Small pieces of test data that tests of several folders make alike.
//
// Contract: incompressible_bytes() returns `size` bytes that a compressor
// cannot shrink (a zip stores them at their full size), the same bytes for
// the same size and seed on every platform and run. lines_of() splits a text
// at its line feeds and returns the lines without them; a last line without
// a line feed still counts, an empty text has none, and a carriage return
// stays part of its line.
#ifndef BRINDEL_TESTS_SUPPORT_TEST_DATA_H_
#define BRINDEL_TESTS_SUPPORT_TEST_DATA_H_

#include <cstddef>
#include <string>
#include <vector>

namespace test_support {

std::string incompressible_bytes(std::size_t size, unsigned seed);

std::vector<std::string> lines_of(const std::string& text);

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_TEST_DATA_H_
