/*
 * Ties JSON field names to members of BedsidePicture in one constant table, so a writer and a
 * reader meet at the same member through PictureFieldOf.
 */
#include "protocol/PictureFields.h"

namespace nimbrel::protocol {

namespace {
// Holds what kStateFields lists, plus manual_level and delta for the settings events. The
// pointer's type picks the variant alternative, so a member of another type needs one in
// PictureMember.
const PictureField kPictureFields[] = {
    {field::kMode, &BedsidePicture::mode},
    {field::kState, &BedsidePicture::state},
    {field::kMethod, &BedsidePicture::method},
    {field::kInput, &BedsidePicture::input},
    {field::kValue, &BedsidePicture::value},
    {field::kLevel, &BedsidePicture::level},
    {field::kDirection, &BedsidePicture::direction},
    {field::kDelayS, &BedsidePicture::delayS},
    {field::kArmed, &BedsidePicture::armed},
    {field::kAlarm, &BedsidePicture::alarm},
    {field::kFlowMlH, &BedsidePicture::flowMlH},
    {field::kDrops, &BedsidePicture::drops},
    {field::kDropsPerMl, &BedsidePicture::dropsPerMl},
    {field::kAttached, &BedsidePicture::attached},
    {field::kSoundReady, &BedsidePicture::soundReady},
    {field::kLed, &BedsidePicture::led},
    {field::kManualLevel, &BedsidePicture::manualLevel},
    {field::kDelta, &BedsidePicture::delta},
    {field::kStatus1, &BedsidePicture::status1},
    {field::kStatus2, &BedsidePicture::status2},
};
} // namespace

const PictureField* PictureFieldOf(std::string_view name)
{
    for (const PictureField& f : kPictureFields)
        if (name == f.name)
            return &f;
    // cause ends here: it belongs to an event, not to the picture.
    return nullptr;
}

} // namespace nimbrel::protocol
