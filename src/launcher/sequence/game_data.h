// The game data step: installing "Halvory/id1/pak0.pak" from the shareware
// edition of the game.
//
// Contract: install_game_data() runs with the working folder current. When the
// shareware archive "brindel106.zip" is absent, or is not the archive that
// `source` lists (then it is removed), it asks the user first and, on Yes
// only, downloads it from the server (with a busy indicator); then it
// unpacks the archive and copies the game data file from the unpacked
// shareware folder into the package's existing "id1" folder (the folder is
// not made). Nothing when the game data file is in place; otherwise the exit
// code (kExitFailure), after one message has told the user why not. An
// archive that cannot be unpacked whole is deleted, so that the next run
// fetches it again (and asks again). The download and the unpacking run
// with the run's `options` (run_options.h).
#ifndef BRINDEL_LAUNCHER_GAME_DATA_H_
#define BRINDEL_LAUNCHER_GAME_DATA_H_

#include "file_source.h"
#include "run_options.h"
#include "step_result.h"
#include "user_interface.h"

namespace launcher {

Outcome install_game_data(UserInterface& ui, const FileSource& source, const RunOptions& options);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_GAME_DATA_H_
