#pragma once
// Putting a file's bytes, and a new name in a folder, on the disk for good:
// the syncs the job folder, its records and the rendered documents share.
// Each retries a sync a signal interrupted (the printer writer's watch signal
// has no SA_RESTART) and returns the errno of a failed one, 0 when it went.
//
// Threads: any.
#include <string>

// The folder part of `path`: "." for a bare name, "/" for a name in the root.
std::string FolderOf(const std::string& path);

// fdatasync(2): the file's bytes.
int SyncData(int fd);
// fsync(2): the file's bytes and its attributes.
int SyncAll(int fd);
// The folder that holds `path`, so that a name made or renamed there lasts.
int SyncFolderOf(const std::string& path);
