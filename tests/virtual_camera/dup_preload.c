/* Preloaded before umockdev's library for the virtual camera: GStreamer's
 * buffer pool dup()s the camera's descriptor and streams on the copy, which
 * umockdev does not know; ioctls on a copy go to the descriptor it copies. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#define MAX_FDS 1024
static int original[MAX_FDS]; /* 0: not a copy; else the original fd + 1 */

static int originalOf(int fd)
{
    return fd >= 0 && fd < MAX_FDS && original[fd] ? original[fd] - 1 : fd;
}

int dup(int fd)
{
    static int (*next)(int);
    if (!next)
        next = (int (*)(int))dlsym(RTLD_NEXT, "dup");
    int copy = next(fd);
    if (copy >= 0 && copy < MAX_FDS)
        original[copy] = originalOf(fd) + 1;
    return copy;
}

int close(int fd)
{
    static int (*next)(int);
    if (!next)
        next = (int (*)(int))dlsym(RTLD_NEXT, "close");
    if (fd >= 0 && fd < MAX_FDS)
        original[fd] = 0;
    return next(fd);
}

int ioctl(int fd, unsigned long request, ...)
{
    static int (*next)(int, unsigned long, ...);
    if (!next)
        next = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    return next(originalOf(fd), request, arg);
}
