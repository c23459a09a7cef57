// The launcher's one setting: the address of the server folder.
//
// Contract: server_base_url() is the environment variable SERVER_BASE_URL when
// it is set and not empty, else the value built in at configure time; in both
// cases without a trailing slash. server_mirror_urls() are the addresses of
// copies of that folder built in at configure time (BRINDEL_MIRRORS), in
// their order, each without a trailing slash; none by default.
// server_file_url() joins an address and a server file name with one "/".
#ifndef BRINDEL_LAUNCHER_SETTINGS_H_
#define BRINDEL_LAUNCHER_SETTINGS_H_

#include <string>
#include <vector>

namespace launcher {

std::string server_base_url();

std::vector<std::string> server_mirror_urls();

std::string server_file_url(const std::string& base_url, const char* file_name);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_SETTINGS_H_
