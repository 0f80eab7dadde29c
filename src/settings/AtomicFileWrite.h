#pragma once
#include <QByteArray>
#include <QString>

namespace nimbrel {

// Replaces the file `name` with `bytes` as one step: the bytes go into a new
// file beside it, flushed to the disk, which is then renamed over the old one.
// A failure at any point (no write access, a full disk) leaves the old file as
// it was and no temporary file behind. A name that is a link replaces the file
// the link points to. Returns false on failure.
bool ReplaceFileContents(const QString& name, const QByteArray& bytes);

} // namespace nimbrel
