#pragma once
// HL7 v2 text, as the gateway writes and reads it: segments separated by
// carriage returns, fields by '|', repetitions by '~', components by '^',
// subcomponents by '&', and '\' the escape character (MSH-1 and MSH-2 are
// always "|^~\&": the gateway sends nothing else and reads nothing else).
//
// Every text that comes from outside (a bed's name or status line, a
// patient's name from the ADT feed) goes through Escape before it is put
// into a field, so no value can add a field, a component or a segment.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace nimbrel::gateway {

inline constexpr char kSegmentEnd = '\r';

// The text with the delimiters escaped (\F\ \S\ \T\ \R\ \E\) and line ends
// as \X0D\ and \X0A\.
QString Escape(const QString& text);
// Undoes Escape; an escape it does not know is kept as written.
QString Unescape(const QString& text);

// Components joined by '^', each escaped; empty components at the end are dropped.
QString Components(const QStringList& parts);

// One segment: its name and its fields from 1 on, already encoded.
class Segment {
public:
    explicit Segment(QString name) : m_name(std::move(name)) {}
    // Sets field n (1-based); the fields between stay empty.
    Segment& Set(int n, const QString& encoded);
    QString Text() const; // without the segment end
private:
    QString m_name;
    QStringList m_fields;
};

// Segments joined, each ended by a carriage return, as UTF-8.
QByteArray Message(const std::vector<Segment>& segments);

// An HL7 time: UTC to the second, with its zone, as 20260102030405+0000.
QString Hl7Time(std::int64_t utcMs);

// A message read back: its segments, each split into fields. For MSH the
// field numbers are HL7's (MSH-1 is '|', MSH-2 the encoding characters).
struct ParsedSegment {
    QString name;
    QStringList fields; // fields[0] is the name
    // Field n, still encoded; empty when absent.
    QString Field(int n) const;
    // Component c (1-based) of the first repetition of field n, unescaped.
    QString Component(int n, int c = 1) const;
};

struct ParsedMessage {
    std::vector<ParsedSegment> segments;
    // The first segment of that name, or nothing.
    const ParsedSegment* Find(const QString& name) const;
};

// Nothing when the text does not start with an MSH segment using "|^~\&".
std::optional<ParsedMessage> Parse(const QByteArray& message);

} // namespace nimbrel::gateway
