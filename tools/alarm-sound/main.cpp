// make-alarm-wav PATH [technical]: writes the default alarm sound (or the
// station's technical alarm) to PATH.
#include "alarm-sound/AlarmSound.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool technical = argc == 3 && std::strcmp(argv[2], "technical") == 0;
    if (argc != 2 && !technical) {
        std::fprintf(stderr, "usage: make-alarm-wav PATH [technical]\n");
        return 2;
    }
    const nimbrel::wave::Bytes file =
        technical ? nimbrel::alarm_sound::MakeTechnicalSound() : nimbrel::alarm_sound::MakeAlarmSound();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
