/*
 * Turns trace text into timed board steps, either whole from memory or from a file through a fixed
 * buffer. Bytes go from Fill to NextLine, which cuts out one line, then to LineParser, which
 * checks it and its time against the step before; Next gives out the steps and skips blank lines
 * and comments. The first error stops a TraceFile until it is rewound. OpenBoardTrace refuses
 * unsuitable files, checks the head and rewinds, and ReadBoardTrace drains the same reader, so
 * both use the same line parser as ParseBoardTrace.
 */
#include "backends/board/sim/BoardTrace.h"

#include "res/Texts.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel {

namespace {

// A whole number from `lo` to `hi`, written in 1 to 15 plain decimal digits.
std::optional<std::int64_t> Number(std::string_view token, std::int64_t lo, std::int64_t hi)
{
    // Fifteen digits stay below 10^15, so `n` cannot overflow 64 bits whatever `hi` is. A sign is
    // not a digit and is refused.
    if (token.empty() || token.size() > 15)
        return std::nullopt;
    std::int64_t n = 0;
    for (const char c : token) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < lo || n > hi)
        return std::nullopt;
    return n;
}

// Taking '\r' as blank lets files with CRLF line ends parse.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Reads the lines of one trace in order: what each says, or what is wrong with it.
class LineParser {
public:
    // Empty when the line is good; `isStep` tells a step from a blank or a comment.
    QString Parse(std::string_view line, BoardTraceStep& step, bool& isStep)
    {
        isStep = false;
        if (const auto comment = line.find('#'); comment != std::string_view::npos)
            line = line.substr(0, comment);
        // `count` goes on past the array, so ParseStep can refuse a line with too many words while
        // only the first five are stored.
        std::string_view words[5];
        std::size_t count = 0;
        for (std::size_t i = 0; i < line.size();) {
            while (i < line.size() && IsBlank(line[i]))
                ++i;
            const std::size_t start = i;
            while (i < line.size() && !IsBlank(line[i]))
                ++i;
            if (i > start && count < std::size(words))
                words[count++] = line.substr(start, i - start);
            else if (i > start)
                ++count; // more words than any step has
        }
        if (count == 0)
            return {};
        QString wrong = ParseStep(words, count, step);
        // Equal times are allowed: after a step at 100, another at 100 is good and one at 99 is an
        // error. The first step has nothing to be compared with.
        if (wrong.isEmpty() && m_any && step.ms < m_lastMs)
            wrong = text::TraceTimeGoesBack().arg(m_lastMs);
        if (!wrong.isEmpty())
            return wrong;
        m_any = true;
        m_lastMs = step.ms;
        isStep = true;
        return {};
    }

private:
    static QString ParseStep(const std::string_view* words, std::size_t count, BoardTraceStep& step)
    {
        if (count < 2)
            return text::TraceExpected();
        const auto ms = Number(words[0], 0, std::numeric_limits<std::int64_t>::max());
        if (!ms)
            return text::TraceBadTime();
        step.ms = *ms;
        const std::string_view what = words[1];
        // The word count is part of the match, so "10 attach now" falls through to the general
        // message below.
        if (what == "attach" && count == 2) {
            step.kind = BoardTraceStep::Kind::Attach;
            return {};
        }
        if (what == "detach" && count == 2) {
            step.kind = BoardTraceStep::Kind::Detach;
            return {};
        }
        if (what != "sensor" || count != 4)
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

    bool m_any = false;
    std::int64_t m_lastMs = 0;
};

// A trace file read a buffer at a time as the board plays it.
class TraceFile final : public BoardTraceSource {
public:
    // Takes over `fd`, which the destructor closes; copying is deleted so that it is not closed
    // twice.
    TraceFile(int fd, QString fileName, std::function<void(const QString&)> onStop)
        : m_fd(fd), m_fileName(std::move(fileName)), m_onStop(std::move(onStop)), m_buffer(kBufferBytes)
    {}
    ~TraceFile() override { ::close(m_fd); }
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    bool Next(BoardTraceStep& step) override
    {
        while (!m_stopped) {
            std::string_view line;
            const QString wrong = NextLine(line);
            if (!wrong.isEmpty()) {
                Stop(wrong);
                break;
            }
            // A blank line is empty too, so the end also needs the buffer to be used up.
            if (m_atEnd && line.empty() && m_begin == m_end)
                break;
            bool isStep = false;
            const QString bad = m_parser.Parse(line, step, isStep);
            if (!bad.isEmpty()) {
                Stop(text::TraceLineError().arg(m_fileName, QString::number(m_line), bad));
                break;
            }
            if (isStep)
                return true;
        }
        return false;
    }

    void Rewind() override
    {
        // A file that cannot seek back replays nothing more rather than a wrong part of itself.
        m_stopped = ::lseek(m_fd, 0, SEEK_SET) != 0;
        m_begin = m_end = 0;
        m_atEnd = false;
        m_line = 0;
        m_consumed = 0;
        // The old parser remembers the last time played and would take an earlier first step of
        // the replay for one going back.
        m_parser = LineParser();
    }

    // The error of the first malformed line within the first `bytes`, else empty; rewinds after.
    QString CheckHead(std::int64_t bytes)
    {
        QString error;
        // Keeps Stop from calling `onStop`; the error goes back through the return value instead.
        // The byte count is tested between steps, so the last one read may lie past `bytes`.
        m_reporting = false;
        BoardTraceStep step;
        while (m_consumed < bytes && Next(step)) {
        }
        error = m_stopError;
        m_reporting = true;
        m_stopError.clear();
        Rewind();
        return error;
    }

private:
    // Far more than the longest line allowed, so Fill, called with at most 4096 bytes pending, has
    // room to read.
    static constexpr std::size_t kBufferBytes = 1 << 16;

    // The next line without its '\n', or an error; at the end an empty line with m_atEnd.
    QString NextLine(std::string_view& line)
    {
        for (;;) {
            const char* start = m_buffer.data() + m_begin;
            if (const void* nl = std::memchr(start, '\n', m_end - m_begin)) {
                const auto length = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
                if (length > static_cast<std::size_t>(kMostTraceLineBytes))
                    return TooLong();
                // Take only moves the indexes, so the view into the buffer stays good until the
                // next Fill moves the bytes.
                Take(length + 1);
                line = std::string_view(start, length);
                return {};
            }
            // Without this an endless line would fill the buffer and leave read no room, which
            // would look like the end of the file.
            if (m_end - m_begin > static_cast<std::size_t>(kMostTraceLineBytes))
                return TooLong();
            if (m_atEnd) { // the last line, without its '\n'
                const std::size_t length = m_end - m_begin;
                line = std::string_view(start, length);
                // A file that ends in '\n' has nothing left here, and no extra line is counted for
                // it.
                if (length > 0)
                    Take(length);
                return {};
            }
            if (!Fill())
                return text::TraceUnreadable().arg(m_fileName);
        }
    }

    void Take(std::size_t bytes)
    {
        m_begin += bytes;
        m_consumed += static_cast<std::int64_t>(bytes);
        ++m_line;
    }

    QString TooLong()
    {
        // The line at fault has not been taken, so it is counted here for the message.
        ++m_line;
        return text::TraceLineError().arg(m_fileName, QString::number(m_line),
                                          text::TraceLineTooLong().arg(kMostTraceLineBytes));
    }

    bool Fill()
    {
        // Moves the unfinished line to the front: with m_begin 65000 and m_end 65536, 536 bytes
        // move and 65000 become free. The ranges may overlap, hence memmove.
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
        for (;;) {
            const ssize_t got = ::read(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            // Still a success: NextLine goes round once more and hands out a last line without its
            // '\n'.
            if (got == 0)
                m_atEnd = true;
            m_end += static_cast<std::size_t>(got);
            return true;
        }
    }

    void Stop(const QString& why)
    {
        m_stopped = true;
        m_stopError = why;
        if (m_reporting && m_onStop)
            m_onStop(why);
    }

    const int m_fd;
    const QString m_fileName;
    const std::function<void(const QString&)> m_onStop;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0, m_end = 0;
    bool m_atEnd = false;
    bool m_stopped = false;
    bool m_reporting = true;
    QString m_stopError;
    long m_line = 0;
    std::int64_t m_consumed = 0;
    LineParser m_parser;
};

} // namespace

BoardTrace ParseBoardTrace(const QString& text, const QString& fileName)
{
    const QByteArray bytes = text.toUtf8();
    const std::string_view all(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    BoardTrace trace;
    LineParser parser;
    long n = 0;
    // `<=` gives text ending in '\n' one more, empty line, which parses as blank; `begin` then
    // passes the size and ends the loop.
    for (std::size_t begin = 0; begin <= all.size();) {
        std::size_t end = all.find('\n', begin);
        if (end == std::string_view::npos)
            end = all.size();
        ++n;
        BoardTraceStep step;
        bool isStep = false;
        const QString wrong = parser.Parse(all.substr(begin, end - begin), step, isStep);
        if (!wrong.isEmpty()) {
            // An error leaves no steps, so a caller cannot play half a trace.
            trace.steps.clear();
            trace.error = text::TraceLineError().arg(fileName, QString::number(n), wrong);
            return trace;
        }
        if (isStep)
            trace.steps.push_back(step);
        begin = end + 1;
    }
    return trace;
}

std::unique_ptr<BoardTraceSource> OpenBoardTrace(const QString& fileName, QString& error,
                                                 std::function<void(const QString&)> onStop)
{
    // Not blocking: a pipe would wait for a writer. It is refused below.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = text::TraceUnreadable().arg(fileName);
        return nullptr;
    }
    struct stat st {};
    // Asks about the open descriptor, not the name, so the file tested is the file read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = text::TraceNotAFile().arg(fileName);
        return nullptr;
    }
    if (st.st_size > kMostTraceBytes) {
        ::close(fd);
        error = text::TraceTooLarge().arg(fileName).arg(kMostTraceBytes);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here the TraceFile owns `fd`, so the refusal below needs no close.
    auto trace = std::make_unique<TraceFile>(fd, fileName, std::move(onStop));
    error = trace->CheckHead(kCheckedAtOpen);
    if (!error.isEmpty())
        return nullptr;
    return trace;
}

BoardTrace ReadBoardTrace(const QString& fileName)
{
    BoardTrace trace;
    auto source = OpenBoardTrace(fileName, trace.error, [&](const QString& why) { trace.error = why; });
    if (!source)
        return trace;
    BoardTraceStep step;
    while (source->Next(step))
        trace.steps.push_back(step);
    // Next returns false both at the end and at an error; only `error`, set through the callback,
    // tells them apart.
    if (!trace.error.isEmpty())
        trace.steps.clear();
    return trace;
}

} // namespace nimbrel
