// The source files whose fatal stops the encoding tests expect.
//
// Contract: the repository paths that util/panic.h names for a stop in the
// encoding of values and records, and in the decoding of parameters.
#ifndef BRINDEL_TESTS_ENCODING_STOP_SOURCES_H_
#define BRINDEL_TESTS_ENCODING_STOP_SOURCES_H_

namespace encoding_test {

inline const char* const kEncodingSource = "src/utils/util/encoding.cc";
inline const char* const kParameterSource = "src/utils/Velkor/Parameter.cc";

}  // namespace encoding_test

#endif  // BRINDEL_TESTS_ENCODING_STOP_SOURCES_H_
