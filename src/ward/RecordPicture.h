#pragma once
// The bedside's picture of its monitor record, taken after a handler ran.
#include "protocol/BedsidePicture.h"

namespace nimbrel {

class CnimbrelView;

namespace ward {

protocol::BedsidePicture TakePicture(const CnimbrelView& view);

} // namespace ward
} // namespace nimbrel
