#include "station/TileOrder.h"

namespace nimbrel::station {

namespace {

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

} // namespace

QString OrderKey(const QString& name)
{
    QString key;
    key.reserve(name.size() + 4);
    for (qsizetype i = 0; i < name.size();) {
        if (!IsDigit(name[i])) {
            key += name[i++];
            continue;
        }
        qsizetype end = i;
        while (end < name.size() && IsDigit(name[end]))
            ++end;
        qsizetype first = i;
        while (first < end && name[first] == QLatin1Char('0'))
            ++first;
        // '0' stands for the run against a letter, as any digit would; then
        // a longer number is a larger one, and numbers as long compare by their digits.
        key += QLatin1Char('0');
        key += QChar(static_cast<char16_t>(end - first + 1));
        key += QStringView(name).mid(first, end - first);
        i = end;
    }
    return key;
}

bool KeyBefore(const QString& keyA, const QString& a, const QString& keyB, const QString& b)
{
    if (const int c = QStringView(keyA).compare(QStringView(keyB)); c != 0)
        return c < 0;
    return a < b; // "01" and "1": the same number, still two beds
}

bool NameBefore(const QString& a, const QString& b) { return KeyBefore(OrderKey(a), a, OrderKey(b), b); }

} // namespace nimbrel::station
