/*
 * Splits scenario text into lines and each line into tokens, reading its characters once.
 * ParseScript cuts the content at newlines and hands each piece to ParseLine, which builds the raw
 * and the resolved text of a token side by side. Blank and comment lines are dropped from the
 * result but still counted, so a line's number is its place in the whole text.
 */
#include "ScenarioScript.h"

namespace nimbrel::scenario {

namespace {
ScriptLine ParseLine(const QString& text, int number)
{
    ScriptLine line;
    line.number = number;
    line.text = text.trimmed();
    Token current;
    bool inToken = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A # inside a token is kept: a#b is one token, while a #b gives just a.
        if (c == QLatin1Char('#') && !inToken)
            break;
        if (c.isSpace()) {
            if (inToken) {
                line.tokens.push_back(current);
                current = Token{};
                inToken = false;
            }
            continue;
        }
        inToken = true;
        if (c != QLatin1Char('"')) {
            current.raw += c;
            current.value += c;
            continue;
        }
        // The quote joins the token under way, so KEY="A B" is one token with the value KEY=A B,
        // and "" is a token with an empty value.
        current.quoted = true;
        current.raw += c;
        bool closed = false;
        for (++i; i < text.size(); ++i) {
            const QChar q = text[i];
            current.raw += q;
            if (q == QLatin1Char('\\') && i + 1 < text.size()) {
                const QChar next = text[++i];
                current.raw += next;
                current.value += next;
            } else if (q == QLatin1Char('"')) {
                closed = true;
                break;
            } else {
                current.value += q;
            }
        }
        if (!closed)
            throw ScriptError(QStringLiteral("line %1: unterminated string").arg(number).toStdString());
    }
    // A token that runs to the end of the line has no space after it to push it.
    if (inToken)
        line.tokens.push_back(current);
    return line;
}
} // namespace

std::vector<ScriptLine> ParseScript(const QString& content)
{
    std::vector<ScriptLine> lines;
    const QStringList rawLines = content.split(QLatin1Char('\n'));
    for (int n = 0; n < rawLines.size(); ++n) {
        QString text = rawLines[n];
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        ScriptLine line = ParseLine(text, n + 1);
        if (!line.tokens.empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace nimbrel::scenario
