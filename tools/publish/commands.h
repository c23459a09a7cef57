// What each of the tool's commands does, once its command line is read.
//
// Contract: run_publish writes the five served files (distribution.h) and,
// with a secret key, the manifest after them (manifest_writer.h); the key,
// the serial and the rollout are checked before any file is written. With
// --rollout below 100 the manifest carries a rollout that replaces the
// package version the folder held before (there must be one, another than
// the new one); --rollout needs a secret key. run_keygen writes a new
// key pair (key_files.h) and prints the public key on standard output.
// run_resign writes the folder's package index anew from its package archive
// (index_file.h) and then a new manifest for the files in the folder, with
// the rollout of the folder's manifest, its share changed by --rollout (100
// ends it; a share for a manifest without a rollout is refused). Each prints
// what it wrote on standard output (with the manifest's serial and expiry, or
// that the files are unsigned) and throws PublishError when it cannot do its
// work. `now` is the time that expiries count from, in seconds since 1970.
#ifndef BRINDEL_TOOLS_PUBLISH_COMMANDS_H_
#define BRINDEL_TOOLS_PUBLISH_COMMANDS_H_

#include <cstdint>

#include "command_line.h"

namespace publish {

void run_publish(const Command& command, std::int64_t now);
void run_keygen(const Command& command);
void run_resign(const Command& command, std::int64_t now);

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_COMMANDS_H_
