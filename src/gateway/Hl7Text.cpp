/*
 * Turns values into HL7 v2 text and back. On the way out Escape and Components encode values,
 * Segment collects the encoded fields by number, and Message joins the segments into UTF-8 bytes.
 * On the way in Parse splits the bytes into segments and fields but leaves the fields encoded;
 * Component cuts out its part and only then unescapes it. Both directions share kEscapes, so a
 * character added there is escaped and unescaped alike.
 */
#include "gateway/Hl7Text.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <iterator>

namespace nimbrel::gateway {

namespace {
// Each character that cannot stand in a field as itself, and its escape.
struct EscapedChar {
    char16_t c;
    const char16_t* code;
};
constexpr EscapedChar kEscapes[] = {{u'\\', u"E"}, {u'|', u"F"},    {u'^', u"S"},   {u'&', u"T"},
                                    {u'~', u"R"},  {u'\r', u"X0D"}, {u'\n', u"X0A"}};
} // namespace

QString Escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // One pass over the input, so the backslashes written here are not escaped again: A|B becomes
    // A\F\B.
    for (const QChar c : text) {
        const auto* e =
            std::find_if(std::begin(kEscapes), std::end(kEscapes), [&](const EscapedChar& x) { return x.c == c; });
        if (e == std::end(kEscapes))
            out += c;
        else
            out += u'\\' + QString::fromUtf16(e->code) + u'\\';
    }
    return out;
}

QString Unescape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            out += text[i];
            continue;
        }
        const qsizetype end = text.indexOf(u'\\', i + 1);
        // A backslash without a partner ends the decoding, and the rest is kept as it is.
        if (end < 0) {
            out += text.mid(i);
            break;
        }
        const QString code = text.mid(i + 1, end - i - 1);
        const auto* e = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                     [&](const EscapedChar& x) { return code == QStringView(x.code); });
        if (e == std::end(kEscapes))
            out += text.mid(i, end - i + 1); // an escape not ours stays as written
        else
            out += QChar(e->c);
        // Skips the closing backslash, which would otherwise open a new escape: in A\F\B, i goes
        // from 1 to 3 and B is read next.
        i = end;
    }
    return out;
}

QString Components(const QStringList& parts)
{
    // Only empty parts at the end go, as a gap in the middle holds the place of later parts: a,
    // empty, b, empty gives a^^b.
    qsizetype used = parts.size();
    while (used > 0 && parts[used - 1].isEmpty())
        --used;
    QStringList escaped;
    for (qsizetype i = 0; i < used; ++i)
        escaped << Escape(parts[i]);
    return escaped.join(u'^');
}

Segment& Segment::Set(int n, const QString& encoded)
{
    // n must be at least 1, as field n is kept at index n - 1.
    while (m_fields.size() < n)
        m_fields << QString();
    m_fields[n - 1] = encoded;
    return *this;
}

QString Segment::Text() const
{
    if (m_name == u"MSH") // MSH-1 is the separator itself, MSH-2 follows it
        return m_name + u'|' + m_fields.mid(1).join(u'|');
    QString text = m_name;
    for (const QString& f : m_fields)
        text += u'|' + f;
    return text;
}

QByteArray Message(const std::vector<Segment>& segments)
{
    QByteArray bytes;
    for (const Segment& s : segments)
        bytes += s.Text().toUtf8() + kSegmentEnd;
    return bytes;
}

QString Hl7Time(std::int64_t utcMs)
{
    // The +0000 is fixed text and is right only because the time is formatted in UTC.
    return QDateTime::fromMSecsSinceEpoch(utcMs, QTimeZone::utc()).toString(QStringLiteral("yyyyMMddHHmmss")) +
           QStringLiteral("+0000");
}

QString ParsedSegment::Field(int n) const { return n < fields.size() ? fields[n] : QString(); }

QString ParsedSegment::Component(int n, int c) const
{
    const QString repetition = Field(n).section(u'~', 0, 0);
    return Unescape(repetition.section(u'^', c - 1, c - 1));
}

// The pointer leads into segments, so it holds only while the message lives and its segments stay
// unchanged.
const ParsedSegment* ParsedMessage::Find(const QString& name) const
{
    for (const ParsedSegment& s : segments)
        if (s.name == name)
            return &s;
    return nullptr;
}

std::optional<ParsedMessage> Parse(const QByteArray& message)
{
    const QString text = QString::fromUtf8(message);
    if (!text.startsWith(QStringLiteral("MSH|^~\\&")))
        return std::nullopt;
    ParsedMessage parsed;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        ParsedSegment s;
        s.fields = line.split(u'|');
        s.name = s.fields.front();
        // MSH|^~\&|APP splits into three entries; the insert moves APP from index 2 to 3, its HL7
        // number.
        if (s.name == u"MSH") // HL7 counts the separator itself as MSH-1
            s.fields.insert(1, QStringLiteral("|"));
        parsed.segments.push_back(std::move(s));
    }
    return parsed;
}

} // namespace nimbrel::gateway
