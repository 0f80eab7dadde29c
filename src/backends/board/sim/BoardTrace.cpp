#include "backends/board/sim/BoardTrace.h"

#include "res/Texts.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <limits>
#include <optional>

namespace nimbrel {

namespace {

// A whole number from `lo` to `hi`, written in plain decimal digits.
std::optional<qint64> Number(const QString& token, qint64 lo, qint64 hi)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    if (!digits.match(token).hasMatch())
        return std::nullopt;
    const qint64 n = token.toLongLong();
    if (n < lo || n > hi)
        return std::nullopt;
    return n;
}

// Reads one line into `step`, or says what is wrong with it.
QString ParseLine(const QStringList& words, BoardTraceStep& step)
{
    if (words.size() < 2)
        return text::TraceExpected();
    const auto ms = Number(words[0], 0, std::numeric_limits<qint64>::max());
    if (!ms)
        return text::TraceBadTime();
    step.ms = *ms;
    const QString& what = words[1];
    if (what == QLatin1String("attach") && words.size() == 2) {
        step.kind = BoardTraceStep::Kind::Attach;
        return {};
    }
    if (what == QLatin1String("detach") && words.size() == 2) {
        step.kind = BoardTraceStep::Kind::Detach;
        return {};
    }
    if (what != QLatin1String("sensor") || words.size() != 4)
        return text::TraceExpected();
    const auto index = Number(words[2], 0, kBoardInputs - 1);
    if (!index)
        return text::TraceBadInput();
    const auto value = Number(words[3], 0, kBoardMaxValue);
    if (!value)
        return text::TraceBadValue();
    step.kind = BoardTraceStep::Kind::Sensor;
    step.index = static_cast<int>(*index);
    step.value = static_cast<int>(*value);
    return {};
}

} // namespace

BoardTrace ParseBoardTrace(const QString& text, const QString& fileName)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    BoardTrace trace;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        const qsizetype comment = line.indexOf(QLatin1Char('#'));
        if (comment >= 0)
            line.truncate(comment);
        const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        BoardTraceStep step;
        QString wrong = ParseLine(words, step);
        if (wrong.isEmpty() && !trace.steps.empty() && step.ms < trace.steps.back().ms)
            wrong = text::TraceTimeGoesBack().arg(trace.steps.back().ms);
        if (!wrong.isEmpty()) {
            trace.steps.clear();
            trace.error = text::TraceLineError().arg(fileName, QString::number(n + 1), wrong);
            return trace;
        }
        trace.steps.push_back(step);
    }
    return trace;
}

BoardTrace ReadBoardTrace(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        BoardTrace trace;
        trace.error = text::TraceUnreadable().arg(fileName);
        return trace;
    }
    return ParseBoardTrace(QString::fromUtf8(file.readAll()), fileName);
}

} // namespace nimbrel
