// Getting the staging folder out of the way of the next installation.
//
// Contract: both run with the working folder current and never fail the
// run. discard_staging_folder() removes the staging folder (kStagingFolder)
// with everything in it; when that cannot be done whole (a file in it held
// open by a virus scanner, say, or one the file system refuses to delete),
// it renames what is left to a name of its own in the working folder,
// kDiscardedStagingPrefix and a number that no item there has, so that the
// staging folder's name is free for the next installation either way; only
// when the rename fails too is the folder left where it is. A link (on
// Windows a junction) in the staging folder's place is removed as the link
// (platform::remove_tree) and never set aside, so that nothing it leads to
// is moved.
// remove_discarded_stagings() removes every folder of the working folder
// whose name starts with kDiscardedStagingPrefix, as far as it can: what it
// cannot remove waits for a later start.
#ifndef BRINDEL_LAUNCHER_STAGING_FOLDER_H_
#define BRINDEL_LAUNCHER_STAGING_FOLDER_H_

namespace launcher {

void discard_staging_folder();

void remove_discarded_stagings();

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_STAGING_FOLDER_H_
