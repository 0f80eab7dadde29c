#pragma once
// Which member of the picture each field of a message carries: the one table
// the writer takes values from and the reader puts them back into.
#include "protocol/BedsidePicture.h"

#include <string_view>
#include <variant>

namespace nimbrel::protocol {

using PictureMember =
    std::variant<Mode BedsidePicture::*, Phase BedsidePicture::*, Method BedsidePicture::*, Direction BedsidePicture::*,
                 std::int32_t BedsidePicture::*, bool BedsidePicture::*, QString BedsidePicture::*>;

struct PictureField {
    const char* name;
    PictureMember member;
};

// The member the field `name` carries, or nothing for a field that is not one of the picture's.
const PictureField* PictureFieldOf(std::string_view name);

} // namespace nimbrel::protocol
