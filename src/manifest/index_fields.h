// The fields of a package index line (package_index.h), which a blank
// separates.
//
// Contract: take_index_field() gives the next field of `line`, up to the next
// blank, and takes both off `line`; nothing, leaving `line` as it was, when
// there is no blank or the field would be empty. take_index_fields() takes
// as many fields as `fields` holds, in order, and says whether it could; the
// rest of `line` (a name, which may hold blanks) stays.
#ifndef BRINDEL_MANIFEST_INDEX_FIELDS_H_
#define BRINDEL_MANIFEST_INDEX_FIELDS_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace launcher {

inline std::optional<std::string_view> take_index_field(std::string_view& line) {
  const std::size_t end = line.find(' ');
  if (end == 0 || end == std::string_view::npos)
    return std::nullopt;
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(end + 1);
  return field;
}

template <std::size_t N>
bool take_index_fields(std::string_view& line, std::string_view (&fields)[N]) {
  for (std::string_view& field : fields) {
    const std::optional<std::string_view> taken = take_index_field(line);
    if (!taken)
      return false;
    field = *taken;
  }
  return true;
}

}  // namespace launcher

#endif  // BRINDEL_MANIFEST_INDEX_FIELDS_H_
