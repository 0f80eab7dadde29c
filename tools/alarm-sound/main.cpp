// make-alarm-wav PATH [technical|low]: writes the default alarm sound (or the
// station's medium or low alarm) to PATH.
#include "alarm-sound/AlarmSound.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // A third argument other than the two known words leaves both flags false, so the test below
    // prints the usage text instead of falling back to the default sound.
    const bool technical = argc == 3 && std::strcmp(argv[2], "technical") == 0;
    const bool low = argc == 3 && std::strcmp(argv[2], "low") == 0;
    if (argc != 2 && !technical && !low) {
        std::fprintf(stderr, "usage: make-alarm-wav PATH [technical|low]\n");
        return 2;
    }
    const nimbrel::wave::Bytes file = technical ? nimbrel::alarm_sound::MakeTechnicalSound()
                                      : low     ? nimbrel::alarm_sound::MakeLowSound()
                                                : nimbrel::alarm_sound::MakeAlarmSound();
    std::FILE* out = std::fopen(argv[1], "wb");
    // The result of fclose counts as part of the write: buffered bytes may leave the process only
    // there, so a full disk can first show up at that call.
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
