#include "protocol/WardProtocol.h"

namespace nimbrel::protocol {

namespace {
constexpr int kMaxNameLength = 64;
} // namespace

bool IsValidName(const QString& name)
{
    if (name.isEmpty() || name.size() > kMaxNameLength)
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                        u == u'-' || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

const char* Name(Mode mode) { return mode == Mode::Drip ? "drip" : "surface"; }

const char* Name(Phase phase)
{
    switch (phase) {
    case Phase::Calibrating:
        return "calibrating";
    case Phase::Monitoring:
        return "monitoring";
    case Phase::Idle:
        break;
    }
    return "idle";
}

const char* Name(Method method)
{
    switch (method) {
    case Method::Reference:
        return "reference";
    case Method::Measured:
        return "measured";
    case Method::Manual:
        break;
    }
    return "manual";
}

const char* Name(Direction direction) { return direction == Direction::Below ? "below" : "above"; }

} // namespace nimbrel::protocol
