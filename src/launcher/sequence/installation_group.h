// This installation's group: a number from 0 to kInstallationGroups - 1,
// drawn at random once and kept in the working folder, so that a staged
// rollout reaches the same installations on every start and each
// installation keeps to one server for its archives.
//
// Contract: installation_group() runs with the working folder current. It
// reads kInstallationGroupName, which holds the group in decimal (no sign,
// no leading zero) and a line feed, nothing else. When the file is missing or
// holds anything else, a new group is drawn with libsodium's
// randombytes_uniform (uniform over the groups, from the system's random
// source; it says nothing about the participant or the computer) and written
// in its place whole (replace_durably); the support log says so and why.
// Where it cannot be written, the drawn group serves this run only.
// parse_installation_group() reads a file's whole text that way.
#ifndef BRINDEL_LAUNCHER_INSTALLATION_GROUP_H_
#define BRINDEL_LAUNCHER_INSTALLATION_GROUP_H_

#include <optional>
#include <string_view>

namespace launcher {

unsigned installation_group();

std::optional<unsigned> parse_installation_group(std::string_view text);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_INSTALLATION_GROUP_H_
