// make-alarm-wav PATH: writes the default alarm sound to PATH.
#include "alarm-sound/AlarmSound.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-alarm-wav PATH\n");
        return 2;
    }
    const nimbrel::wave::Bytes file = nimbrel::alarm_sound::MakeAlarmSound();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
