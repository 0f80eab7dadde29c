/*
 * Turns a configuration file's bytes into groups of keys in one pass over the lines, remembering
 * the current group as it goes. Each value keeps its line number, so later checks can name the
 * line too. Every refusal leaves through Failed.
 */
#include "config/IniFile.h"

#include "res/Texts.h"

#include <QList>

namespace nimbrel::config {

namespace {
// Builds a fresh IniFile, so the groups gathered before the bad line are dropped with the caller's
// local one.
IniFile Failed(int line, const QString& problem)
{
    IniFile file;
    file.error = QStringLiteral("%1: %2").arg(line).arg(problem);
    return file;
}

bool IsKey(const QString& key)
{
    if (key.isEmpty())
        return false;
    for (QChar c : key)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.'))
            return false;
    return true;
}
} // namespace

IniFile IniFile::Parse(const QByteArray& bytes)
{
    IniFile file;
    if (bytes.contains('\0'))
        return Failed(1, text::WardConfigBinary());
    const QString content = QString::fromUtf8(bytes);
    const QList<QStringView> lines = QStringView(content).split(u'\n');
    QString group;
    bool inGroup = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        const QStringView line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']') || !IsKey(line.mid(1, line.size() - 2).toString()))
                return Failed(number, text::WardConfigBadGroup());
            group = line.mid(1, line.size() - 2).toString();
            inGroup = true;
            // A group named a second time continues the first, so a key repeated across the two
            // parts is still a duplicate.
            file.groups[group]; // a group may be empty, yet present
            continue;
        }
        // Only the first '=' splits: "password = a=b" gives the value "a=b".
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            return Failed(number, text::WardConfigNotKeyValue());
        const QString key = line.left(eq).trimmed().toString();
        if (!IsKey(key))
            return Failed(number, text::WardConfigNotKeyValue());
        if (!inGroup)
            return Failed(number, text::WardConfigKeyOutsideGroup().arg(key));
        QString value = line.mid(eq + 1).trimmed().toString();
        // The size test keeps a lone quote as it is; spaces inside the quotes survive, since
        // trimming came first.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        IniGroup& entries = file.groups[group];
        if (entries.contains(key))
            return Failed(number, text::WardConfigKeyTwice().arg(key).arg(entries[key].line));
        entries.insert(key, IniValue{value, number});
    }
    return file;
}

} // namespace nimbrel::config
