// make-icon-png SIZE FILE: writes the program's icon at SIZE x SIZE pixels as
// a PNG, for the desktop's icon theme. Needs no display.
#include "res/AppIcon.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    bool ok = false;
    const int size = argc == 3 ? QString::fromLocal8Bit(argv[1]).toInt(&ok) : 0;
    if (!ok || size < 1 || size > 1024) {
        std::fputs("usage: make-icon-png SIZE FILE (SIZE from 1 to 1024)\n", stderr);
        return 2;
    }
    if (!nimbrel::AppIconImage(size).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "make-icon-png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
