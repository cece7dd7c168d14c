/* Preloaded before umockdev's library for the virtual camera. GStreamer's
 * buffer pool dup()s the camera's descriptor and streams on the copy, which
 * umockdev does not know: ioctls on a copy go to the descriptor it copies.
 * libv4l2 (Wine's capture goes through it) makes its file calls with
 * syscall(), past umockdev's wrappers: they go through the libc calls. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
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

long syscall(long number, ...)
{
    static long (*next)(long, ...);
    if (!next)
        next = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    va_list args;
    va_start(args, number);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(args, long);
    va_end(args);
    switch (number) {
    case SYS_openat:  /* umockdev emulates the ioctls of what open() opened */
        if ((int)a[0] == AT_FDCWD || ((const char*)a[1])[0] == '/')
            return open((const char*)a[1], (int)a[2], (mode_t)a[3]);
        return openat((int)a[0], (const char*)a[1], (int)a[2], (mode_t)a[3]);
#ifdef SYS_open  /* arm64 and newer architectures have only openat */
    case SYS_open:
        return open((const char*)a[0], (int)a[1], (mode_t)a[2]);
#endif
    case SYS_ioctl:
        return ioctl((int)a[0], (unsigned long)a[1], (void*)a[2]);
    case SYS_read:
        return read((int)a[0], (void*)a[1], (size_t)a[2]);
    case SYS_close:
        return close((int)a[0]);
    default:
        return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
    }
}
