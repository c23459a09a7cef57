// Replaces a file in one step, so that a web server serving the folder hands
// out either the old file or the new one, never a half-written one.
//
// Contract: `write` fills the temporary path it is given (a hidden file beside
// `target`, in the same folder so the rename cannot cross file systems). Once
// it returns, the temporary is flushed to disk and renamed over `target`. When
// `write` throws, or the flush or rename fails, the temporary is removed,
// `target` is left as it was, and PublishError (or `write`'s own exception)
// is thrown.
#ifndef BRINDEL_TOOLS_PUBLISH_ATOMIC_FILE_H_
#define BRINDEL_TOOLS_PUBLISH_ATOMIC_FILE_H_

#include <filesystem>
#include <functional>
#include <string>

namespace publish {

void write_atomically(const std::filesystem::path& target,
                      const std::function<void(const std::filesystem::path&)>& write);

// write_atomically with a small text as the whole content.
void write_text_atomically(const std::filesystem::path& target, const std::string& text);

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_ATOMIC_FILE_H_
