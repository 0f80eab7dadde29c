#pragma once
#include <QByteArray>
#include <QString>

namespace nimbrel {

// Replaces the file `name` with `bytes` as one step: the bytes go into a new
// file beside it, flushed to the disk, which is then renamed over the old one,
// and the folder is flushed too, so the new name survives a power cut. A
// failure before the rename (no write access, a full disk, a file-size limit)
// leaves the old file as it was and no temporary file behind; temporary files
// that an earlier, killed save left are removed after a successful rename. The
// new file keeps the old one's permissions, with read access for its owner
// added. A name that is a link replaces the file the link points to. Returns
// false on failure, also when the folder could not be flushed.
bool ReplaceFileContents(const QString& name, const QByteArray& bytes);

} // namespace nimbrel
