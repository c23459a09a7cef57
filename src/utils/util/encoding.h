// Self-describing text records and the brace lists their bodies are built of.
//
// Contract: a record text is the record type's 4-byte ID, its 2-byte format
// version and its body, with nothing between or after them; on reading, the
// body ends at the end of the data or at its first NUL byte. A brace list is
// "{", the element texts separated by ";", and "}"; a ";" inside nested braces
// belongs to its element. Nothing is escaped or repaired: malformed text ends
// the process through PANIC(), after a diagnostic line on standard error where
// one exists, and never returns a partial result. The one exception is record
// data of 1 to 3 bytes, for which decode throws std::out_of_range to the
// caller before any test. No operation reads or writes outside its texts, and
// none keeps state between calls.
#ifndef BRINDEL_UTILS_UTIL_ENCODING_H_
#define BRINDEL_UTILS_UTIL_ENCODING_H_

#include <string>
#include <type_traits>
#include <vector>

#include "util/encoding_values.h"

namespace Encoding {

// Base of every record type. Records are values: lists hold them by value and
// copies are member-wise, so no record is ever destroyed through a pointer to
// this class, which therefore has no virtual destructor (it is protected).
class Serial {
 public:
  // The order of the virtual operations is part of the record interface that
  // other programs built from these sources share; keep it.
  virtual std::string body() const = 0;
  virtual void parse_body(const std::string& body, const std::string& version) = 0;
  virtual std::string id() const = 0;              // exactly 4 bytes
  virtual std::string version() const;             // exactly 2 bytes; "01"
  virtual std::string supported_versions() const;  // contains every readable version

  // The record text: id, version, body. Stops when id or version has the
  // wrong length.
  std::string encode() const;
  // Checks the ID and the version, then hands the body to parse_body.
  void decode(const std::string& data);

 protected:
  Serial() = default;
  Serial(const Serial&) = default;
  Serial& operator=(const Serial&) = default;
  ~Serial() = default;
};

// "{", the text, "}".
std::string wrap_braces(const std::string& text);
// The text between the outer braces; stops unless the text begins with "{"
// and ends with "}" (a final line feed is reported first).
std::string unwrap_braces(const std::string& text);
// Replaces `tokens` with the top-level elements of the brace list. A ";" at
// the start or two in a row give empty tokens; one before the closing brace
// does not. Stops when a "}" closes more than was opened and a byte follows.
void split_list(const std::string& text, std::vector<std::string>& tokens);

// The brace list of texts (each written by to_text) or of records (each
// written by encode).
template <typename Element>
std::string join_list(const std::vector<Element>& elements) {
  std::string joined;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) {
      joined += ';';
    }
    if constexpr (std::is_base_of_v<Serial, Element>) {
      joined += elements[i].encode();
    } else {
      joined += to_text(elements[i]);
    }
  }
  return wrap_braces(joined);
}

// Appends every non-empty element of the brace list to `elements`, which keeps
// what it held.
void parse_list(const std::string& text, std::vector<std::string>& elements);

// Replaces `elements` with the records decoded from the non-empty elements of
// the brace list. When an element is 1 to 3 bytes long, std::out_of_range
// leaves `elements` holding the records decoded before it.
template <typename Record>
void parse_list(const std::string& text, std::vector<Record>& elements) {
  static_assert(std::is_base_of_v<Serial, Record>, "a list of texts or of records");
  elements.clear();
  std::vector<std::string> tokens;
  split_list(text, tokens);
  for (const std::string& token : tokens) {
    if (token.empty()) {
      continue;
    }
    Record record;
    // A record text ends at its first NUL byte, as anywhere else it is read.
    record.decode(std::string(token.c_str()));
    elements.push_back(record);
  }
}

}  // namespace Encoding

#endif  // BRINDEL_UTILS_UTIL_ENCODING_H_
