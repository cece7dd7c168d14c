// Looks at a window from outside, as a user would, for the end-to-end tests.
//   xprobe stats WINDOW           lit pixels per screen quarter, colour sums, the
//                                 box around the lit pixels and the picture's size
//   xprobe change WINDOW MS       pixels that differ between two looks MS apart
//   xprobe motion WINDOW MS       summed absolute difference of two looks MS apart
//   xprobe shot WINDOW FILE.png   a screenshot
//   xprobe close WINDOW           asks the window to close (WM_DELETE_WINDOW)
//   xprobe pointer any            "hidden" when the pointer's image has no visible
//                                 pixel, else "shown"
//   xprobe screensaver any        the screen saver's state: "off" (counting to
//                                 blank), "on" (blanked) or "disabled" (no timeout)
//   xprobe blankafter SECONDS     sets the server's screen saver to blank the
//                                 screen after SECONDS without input
#include <algorithm>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/scrnsaver.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "png_file.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // rows from the top
};

bool grab(Display* display, Window window, Picture* out)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return false;
    out->width = attributes.width;
    out->height = attributes.height;
    out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
    for (int y = 0; y < out->height; ++y)
        for (int x = 0; x < out->width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            unsigned char* q = &out->rgb[(static_cast<size_t>(y) * out->width + x) * 3];
            q[0] = (p >> 16) & 0xff;
            q[1] = (p >> 8) & 0xff;
            q[2] = p & 0xff;
        }
    XDestroyImage(image);
    return true;
}

bool lit(const unsigned char* p)
{
    return p[0] > 24 || p[1] > 24 || p[2] > 24;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: xprobe stats|change|shot|close|pointer|screensaver WINDOW [ARG]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xprobe: cannot open the display\n");
        return 2;
    }
    const Window window = std::strtoul(argv[2], nullptr, 0);
    const char* command = argv[1];

    if (!std::strcmp(command, "pointer")) {
        XFixesCursorImage* image = XFixesGetCursorImage(display);
        if (!image)
            return 1;
        bool visible = false;
        for (int i = 0; i < image->width * image->height && !visible; ++i)
            visible = (image->pixels[i] >> 24) != 0;  // ARGB: any alpha
        std::printf("%s\n", visible ? "shown" : "hidden");
        XFree(image);
        XCloseDisplay(display);
        return 0;
    }
    if (!std::strcmp(command, "screensaver")) {
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        if (!info || !XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
            return 1;
        std::printf("%s\n", info->state == ScreenSaverOn ? "on" : info->state == ScreenSaverOff ? "off" : "disabled");
        XFree(info);
        XCloseDisplay(display);
        return 0;
    }
    if (!std::strcmp(command, "blankafter")) {
        XSetScreenSaver(display, std::atoi(argv[2]), 0, PreferBlanking, AllowExposures);
        XCloseDisplay(display);
        return 0;
    }
    if (!std::strcmp(command, "close")) {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = XInternAtom(display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        XCloseDisplay(display);
        return 0;
    }

    Picture picture;
    if (!grab(display, window, &picture)) {
        std::fprintf(stderr, "xprobe: cannot read window %s\n", argv[2]);
        return 1;
    }

    if (!std::strcmp(command, "stats")) {
        // Quarters around the centre: top-left, top-right, bottom-left, bottom-right.
        long quarter[4] = {0, 0, 0, 0}, sum[3] = {0, 0, 0}, all = 0;
        int left = picture.width, top = picture.height, right = -1, bottom = -1;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const unsigned char* p = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
                for (int c = 0; c < 3; ++c)
                    sum[c] += p[c];
                if (lit(p)) {
                    ++all;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    ++quarter[(y >= picture.height / 2) * 2 + (x >= picture.width / 2)];
                }
            }
        std::printf("lit=%ld tl=%ld tr=%ld bl=%ld br=%ld red=%ld green=%ld blue=%ld "
                    "left=%d top=%d right=%d bottom=%d width=%d height=%d\n",
                    all, quarter[0], quarter[1], quarter[2], quarter[3], sum[0], sum[1], sum[2],
                    left, top, right, bottom, picture.width, picture.height);
    } else if ((!std::strcmp(command, "change") || !std::strcmp(command, "motion")) && argc > 3) {
        usleep(static_cast<useconds_t>(std::atoi(argv[3])) * 1000);
        Picture later;
        if (!grab(display, window, &later) || later.rgb.size() != picture.rgb.size())
            return 1;
        long changed = 0, difference = 0;
        for (size_t i = 0; i < picture.rgb.size(); i += 3) {
            changed += std::memcmp(&picture.rgb[i], &later.rgb[i], 3) != 0;
            for (int c = 0; c < 3; ++c)
                difference += std::abs(picture.rgb[i + c] - later.rgb[i + c]);
        }
        std::printf("%ld\n", !std::strcmp(command, "change") ? changed : difference);
    } else if (!std::strcmp(command, "shot") && argc > 3) {
        if (!writePng(argv[3], picture.width, picture.height, picture.rgb)) {
            std::fprintf(stderr, "xprobe: cannot write %s\n", argv[3]);
            return 1;
        }
    } else {
        std::fprintf(stderr, "xprobe: unknown command %s\n", command);
        return 2;
    }
    XCloseDisplay(display);
    return 0;
}
