#pragma once
// Reads a scenario file into lines of tokens. A token may hold a quoted string
// ("..." with \" and \\ inside), also after a key and '=' as in KEY="TEXT".
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace nimbrel::scenario {

struct Token {
    QString raw;   // as written, quotes included
    QString value; // quotes removed and escapes resolved
    bool quoted = false;
};

struct ScriptLine {
    int number = 0;
    QString text;
    std::vector<Token> tokens;
};

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws ScriptError naming the line for an unterminated string.
std::vector<ScriptLine> ParseScript(const QString& content);

} // namespace nimbrel::scenario
