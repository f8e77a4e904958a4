#pragma once

namespace velmo::open_files {

// Raises the process's limit of open files (RLIMIT_NOFILE) to its hard
// limit, once: every connection of the kiosk's API is a file, and the soft
// limit (often 1024) is what a few hundred idle clients would exhaust.
// Returns the limit in force afterwards (-1 where there is none to read:
// not Linux or another Unix). Safe to call again; never lowers the limit.
long raiseToHardLimit();

} // namespace velmo::open_files
