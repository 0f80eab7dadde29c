#pragma once
// The files read at start (ward.conf, station.conf and the TLS files they
// name) are opened without blocking and taken only when they are regular
// files (a symbolic link to one is followed): a FIFO or a device named there
// would otherwise hold the start in open() until something writes to it,
// before the panel or the station's window is up.
#include <QFile>
#include <QString>

namespace nimbrel::config {

// Opens `path` for reading into `file`; the reason when it is no regular
// file or cannot be opened, empty when `file` is open.
QString OpenRegularFile(const QString& path, QFile& file);

// The same test for a file another reads later (the TLS library opens the
// ca, cert and key itself): empty when it is a regular file that can be opened.
QString RegularFileProblem(const QString& path);

} // namespace nimbrel::config
