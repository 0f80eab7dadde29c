/* Preloaded into the program by bench-alarm: files opened with fopen() write
   through at once, so SDL's disk driver puts each audio buffer on disk the
   moment it is filled, and its time can be read from outside. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>

FILE* fopen(const char* path, const char* mode)
{
    static FILE* (*real)(const char*, const char*);
    if (!real)
        real = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen");
    FILE* f = real(path, mode);
    if (f)
        setvbuf(f, NULL, _IONBF, 0);
    return f;
}

FILE* fopen64(const char* path, const char* mode)
{
    return fopen(path, mode);
}
