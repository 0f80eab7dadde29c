#pragma once
// Why the station's link is down, in the station's words: the banner says it,
// as stderr does, because a kiosk's nurse never sees stderr.
#include "backends/mqtt/LinkProblem.h"

#include <QString>

namespace nimbrel::station {

// Empty for a cause the station has no words for.
QString LinkProblemWords(mqtt::LinkProblem problem);

} // namespace nimbrel::station
