// Fetching one URL into one local file with a plain HTTP GET.
//
// Contract: download_file() returns true only when the server answered with a
// 2xx status and the whole body is stored under `local_path` (a 2xx answer
// with an empty body stores nothing, leaves an earlier file untouched and also
// returns true). Every failure returns false: an HTTP error status, a redirect
// or any other non-2xx status, no connection, a name that does not resolve, a
// broken-off or stalled transfer, a local write error. A failed call never
// replaces or changes an earlier file of that name and leaves no temporary
// file behind. A local file that cannot be created at all is a fatal stop.
// Runs on the calling thread and blocks until the transfer has ended.
#ifndef BRINDEL_LAUNCHER_DOWNLOAD_H_
#define BRINDEL_LAUNCHER_DOWNLOAD_H_

bool download_file(const char* url, const char* local_path);

#endif  // BRINDEL_LAUNCHER_DOWNLOAD_H_
