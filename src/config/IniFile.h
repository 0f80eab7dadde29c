#pragma once
// A strict reader of small INI files: "[group]" lines, "key = value" lines,
// blank lines and comments ("#" or ";" first). Anything else, a key before
// any group or a key given twice in a group is an error that names its line;
// a file with an error yields no groups at all, never a part of them.
#include <QByteArray>
#include <QMap>
#include <QString>

namespace nimbrel::config {

struct IniValue {
    QString text; // trimmed; one pair of enclosing double quotes removed
    int line = 0;
};

using IniGroup = QMap<QString, IniValue>;

struct IniFile {
    QMap<QString, IniGroup> groups;
    QString error; // "LINE: problem"; empty when the whole file was read

    bool ok() const { return error.isEmpty(); }
    static IniFile Parse(const QByteArray& bytes);
};

} // namespace nimbrel::config
