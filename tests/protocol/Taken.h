#pragma once
// The message a reader gave back; a refusal ends the test with its reason.
#include "protocol/Decoder.h"

#include <QtGlobal>

namespace nimbrel::protocol {

template <typename T>
T Taken(const Read<T>& read)
{
    if (const QString* why = std::get_if<QString>(&read))
        qFatal("refused: %s", qPrintable(*why));
    return std::get<T>(read);
}

} // namespace nimbrel::protocol
