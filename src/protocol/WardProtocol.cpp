/*
 * Decides which names are accepted and finds an event kind's field list by a linear scan of the
 * shared table.
 */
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
        // ASCII ranges only: 'é' fails though QChar::isLetter accepts it, and '/', '+' or '#'
        // cannot alter a topic.
        const bool ok =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

const EventShape* ShapeOf(std::string_view kind)
{
    for (const EventShape& shape : event::kShapes)
        if (kind == shape.kind)
            return &shape;
    return nullptr;
}

} // namespace nimbrel::protocol
