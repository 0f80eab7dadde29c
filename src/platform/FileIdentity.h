#pragma once
// Whether two names reach the same file. A file has many names: links, hard
// links, paths through other folders or "..". The file system's own identity
// of a file, its device and inode, tells them apart where names cannot.
#include <QString>

namespace nimbrel {

// Both names exist and are the same file.
bool SameFile(const QString& a, const QString& b);

// Creating or emptying `target` would write `file`: they are the same file
// now, or `target` (through any links) names the place in a folder where
// `file`, absent, would be created. `file` is a bare name or a path.
bool WritingWouldReach(const QString& target, const QString& file);

} // namespace nimbrel
