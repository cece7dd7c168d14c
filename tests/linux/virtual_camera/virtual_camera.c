/* A virtual USB webcam for tests: presents one video4linux device through
 * umockdev (udev, sysfs and the V4L2 ioctls) and runs a command that sees it
 * as its first camera. Test-only; never installed.
 *
 *   virtual_camera [OPTIONS] -- COMMAND [ARGS...]
 *     --modes FILE      the camera's modes, one a line: FORMAT WIDTH HEIGHT RATE...
 *                       (FORMAT YUYV or MJPG, RATE a fraction such as 30/1 or 15/2;
 *                       lines starting with # are comments)
 *     --picture FILE    a PNG the camera shows (default: a moving bar)
 *     --name NAME       the product name udev reports
 *     --log FILE        receives "format FMT WxH" and "interval N/D" as the client sets them
 *     --pidfile FILE    receives the command's process id
 *     --read            read() mode only (no streaming I/O)
 *     --busy            every format or buffer request fails with EBUSY
 *     --late MS         plugged in only MS milliseconds after the command starts
 *     --then FILE       a PNG shown after each plug-in again, in turn with --picture
 *   SIGUSR1 unplugs the camera: udev says "remove", and a moment later the
 *   node starts failing with ENODEV. SIGUSR2 plugs it in again: udev says
 *   "add". As with a real camera, a descriptor opened before the unplug stays
 *   dead: the command must open the node again. Exits with the command's
 *   status. Run it under umockdev-wrapper, so that its udev events reach the
 *   command.
 *
 * What a real UVC camera does that this one does not: discrete sizes and
 * rates only (no stepwise ranges), no controls (brightness, exposure, power
 * line), no DMABUF export or USERPTR buffers, no cropping or selection, no
 * timestamps from the device clock, no bandwidth limits (a real camera may
 * refuse a large raw mode on a busy USB bus), MJPEG frames that are always
 * well formed, no warm-up frames, no node that vanishes from /dev on unplug
 * (the file stays; its calls fail), and no USB parent device in sysfs.
 */
#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <linux/videodev2.h>
#include <math.h>
#include <png.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h> /* after stdio.h, which it needs */
#include <sys/stat.h>
#include <sys/wait.h>
#include <umockdev.h>
#include <unistd.h>

#define MAX_MODES 64
#define MAX_RATES 16
#define MAX_BUFFERS 8

typedef struct {
    guint32 format; /* V4L2_PIX_FMT_YUYV or V4L2_PIX_FMT_MJPEG */
    int width, height;
    int rates;
    int rateNum[MAX_RATES], rateDen[MAX_RATES]; /* frames per second, as listed */
} Mode;

static Mode modes[MAX_MODES];
static int modeCount;
static const char* logPath;
static const char* productName = "Virtual USB Camera";
static gboolean readMode, busy, unplugged;
/* Descriptors (umockdev's clients) that work, and those that died with an unplug. */
static GHashTable *liveClients, *deadClients;
static guint failing; /* the pending switch to ENODEV after an unplug */
static const char* pictures[2]; /* --picture and --then, shown in turn after each replug */
static int pictureShown;
static UMockdevTestbed* testbed;
static char* devicePath; /* sysfs path */
static char* backingFile; /* what mmap() of the node reaches */

/* The picture, RGB rows from the top, and the state the client set. */
static unsigned char* picture;
static int pictureWidth, pictureHeight;
static Mode* current;
static int currentRate;
static guint32 imageSize, bufferStride;
static int bufferCount;
static gboolean queued[MAX_BUFFERS];
static guint32 sequence;

static void logLine(const char* format, ...)
{
    if (!logPath)
        return;
    FILE* f = fopen(logPath, "a");
    if (!f)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(f, format, args);
    va_end(args);
    fputc('\n', f);
    fclose(f);
}

static guint32 fourcc(const char* name)
{
    return strcmp(name, "MJPG") == 0 ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
}

static const char* formatName(guint32 format)
{
    return format == V4L2_PIX_FMT_MJPEG ? "MJPG" : "YUYV";
}

static gboolean readModes(const char* path)
{
    FILE* f = fopen(path, "r");
    if (!f)
        return FALSE;
    char line[1024];
    while (fgets(line, sizeof line, f) && modeCount < MAX_MODES) {
        char name[8];
        int used = 0;
        Mode* m = &modes[modeCount];
        if (line[0] == '#' || sscanf(line, "%7s %d %d%n", name, &m->width, &m->height, &used) != 3)
            continue;
        m->format = fourcc(name);
        m->rates = 0;
        const char* p = line + used;
        int n, d, more;
        while (m->rates < MAX_RATES && sscanf(p, " %d/%d%n", &n, &d, &more) == 2) {
            m->rateNum[m->rates] = n;
            m->rateDen[m->rates] = d;
            ++m->rates;
            p += more;
        }
        if (m->rates > 0)
            ++modeCount;
    }
    fclose(f);
    return modeCount > 0;
}

static void loadPicture(const char* path)
{
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (path && png_image_begin_read_from_file(&png, path)) {
        png.format = PNG_FORMAT_RGB;
        picture = malloc(PNG_IMAGE_SIZE(png));
        if (picture && png_image_finish_read(&png, NULL, picture, 0, NULL)) {
            pictureWidth = png.width;
            pictureHeight = png.height;
            return;
        }
        free(picture);
        picture = NULL;
    }
}

/* The colour of pixel (x, y) of a w x h frame: the picture scaled to the
 * frame, or a bar that moves with the frame count. */
static void colourAt(int x, int y, int w, int h, unsigned char rgb[3])
{
    if (picture) {
        const unsigned char* p = picture + ((size_t)(y * pictureHeight / h) * pictureWidth + x * pictureWidth / w) * 3;
        memcpy(rgb, p, 3);
    } else {
        unsigned char v = ((x * 8 / w) == (int)(sequence % 8)) ? 255 : 40;
        rgb[0] = rgb[1] = rgb[2] = v;
    }
}

/* One frame in the current mode into out (imageSize bytes); its length. */
static guint32 makeFrame(unsigned char* out)
{
    const int w = current->width, h = current->height;
    if (current->format == V4L2_PIX_FMT_YUYV) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; x += 2) {
                unsigned char a[3], b[3];
                colourAt(x, y, w, h, a);
                colourAt(x + 1 < w ? x + 1 : x, y, w, h, b);
                /* BT.601 limited range, as webcams deliver it */
                double ya = 16 + 0.257 * a[0] + 0.504 * a[1] + 0.098 * a[2];
                double yb = 16 + 0.257 * b[0] + 0.504 * b[1] + 0.098 * b[2];
                double r = (a[0] + b[0]) / 2.0, g = (a[1] + b[1]) / 2.0, bl = (a[2] + b[2]) / 2.0;
                double u = 128 - 0.148 * r - 0.291 * g + 0.439 * bl;
                double v = 128 + 0.439 * r - 0.368 * g - 0.071 * bl;
                unsigned char* o = out + ((size_t)y * w + x) * 2;
                o[0] = (unsigned char)ya;
                o[1] = (unsigned char)u;
                o[2] = (unsigned char)yb;
                o[3] = (unsigned char)v;
            }
        return (guint32)w * h * 2;
    }

    struct jpeg_compress_struct cinfo;
    struct jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* jpeg = NULL;
    unsigned long jpegSize = 0;
    jpeg_mem_dest(&cinfo, &jpeg, &jpegSize);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    unsigned char* row = malloc((size_t)w * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < w; ++x)
            colourAt(x, cinfo.next_scanline, w, h, row + x * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    free(row);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    guint32 length = jpegSize < imageSize ? (guint32)jpegSize : imageSize;
    memcpy(out, jpeg, length);
    free(jpeg);
    return length;
}

static void setMode(Mode* m, int rate)
{
    current = m;
    currentRate = rate;
    imageSize = (guint32)m->width * m->height * 2; /* MJPEG frames fit in the raw size */
    bufferStride = (imageSize + 4095) / 4096 * 4096;
}

/* The mode nearest to what the client asks: the same format and size if
 * offered, else the first size of that format, else the first mode. */
static Mode* nearestMode(guint32 format, int width, int height)
{
    Mode* sameFormat = NULL;
    for (int i = 0; i < modeCount; ++i) {
        if (modes[i].format != format)
            continue;
        if (modes[i].width == width && modes[i].height == height)
            return &modes[i];
        if (!sameFormat)
            sameFormat = &modes[i];
    }
    return sameFormat ? sameFormat : &modes[0];
}

static void fillPix(struct v4l2_pix_format* pix, Mode* m)
{
    memset(pix, 0, sizeof *pix);
    pix->width = m->width;
    pix->height = m->height;
    pix->pixelformat = m->format;
    pix->field = V4L2_FIELD_NONE;
    pix->bytesperline = m->format == V4L2_PIX_FMT_YUYV ? m->width * 2 : 0;
    pix->sizeimage = (guint32)m->width * m->height * 2;
    pix->colorspace = V4L2_COLORSPACE_SRGB;
}

static void* resolve(UMockdevIoctlClient* client, gsize size, UMockdevIoctlData** data)
{
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    *data = umockdev_ioctl_data_resolve(arg, 0, size, NULL);
    return *data ? (*data)->data : NULL;
}

/* Delivers a frame to a waiting DQBUF or read() when its time has come. */
typedef struct {
    UMockdevIoctlClient* client;
    UMockdevIoctlData* data; /* DQBUF's v4l2_buffer, or read()'s buffer */
    gboolean isRead;
} Pending;

/* Whether client's descriptor works: not while unplugged, and never again
 * for one that was open when the camera went. Each is held, so that no new
 * client can take a dead one's address. */
static gboolean clientAlive(UMockdevIoctlClient* client)
{
    if (g_hash_table_contains(deadClients, client))
        return FALSE;
    if (unplugged) {
        g_hash_table_add(deadClients, g_object_ref(client));
        return FALSE;
    }
    if (!g_hash_table_contains(liveClients, client))
        g_hash_table_add(liveClients, g_object_ref(client));
    return TRUE;
}

static gboolean deliver(gpointer user)
{
    Pending* p = user;
    if (!clientAlive(p->client)) {
        umockdev_ioctl_client_complete(p->client, -1, ENODEV);
    } else if (p->isRead) {
        unsigned char* frame = g_malloc0(imageSize);
        guint32 length = makeFrame(frame);
        /* A short MJPEG frame would make the client read again: pad it. */
        gsize want = (gsize)p->data->data_len < imageSize ? (gsize)p->data->data_len : imageSize;
        memcpy(p->data->data, frame, want);
        g_free(frame);
        (void)length;
        ++sequence;
        umockdev_ioctl_client_complete(p->client, (glong)want, 0);
    } else {
        struct v4l2_buffer* buf = (struct v4l2_buffer*)p->data->data;
        int index = -1;
        for (int i = 0; i < bufferCount && index < 0; ++i)
            if (queued[i])
                index = i;
        if (index < 0) {
            umockdev_ioctl_client_complete(p->client, -1, EAGAIN);
        } else {
            unsigned char* frame = g_malloc0(imageSize);
            guint32 length = makeFrame(frame);
            int fd = open(backingFile, O_WRONLY);
            if (fd >= 0) {
                if (pwrite(fd, frame, imageSize, (off_t)index * bufferStride) < 0)
                    perror("virtual_camera: frame");
                close(fd);
            }
            g_free(frame);
            queued[index] = FALSE;
            buf->index = index;
            buf->bytesused = length;
            buf->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_DONE | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
            buf->field = V4L2_FIELD_NONE;
            gint64 now = g_get_monotonic_time();
            buf->timestamp.tv_sec = now / 1000000;
            buf->timestamp.tv_usec = now % 1000000;
            buf->sequence = sequence++;
            buf->length = imageSize;
            buf->m.offset = (guint32)index * bufferStride;
            umockdev_ioctl_client_complete(p->client, 0, 0);
        }
    }
    g_object_unref(p->data);
    g_object_unref(p->client);
    g_free(p);
    return G_SOURCE_REMOVE;
}

static void deliverLater(UMockdevIoctlClient* client, UMockdevIoctlData* data, gboolean isRead)
{
    Pending* p = g_new0(Pending, 1);
    p->client = g_object_ref(client);
    p->data = g_object_ref(data);
    p->isRead = isRead;
    const Mode* m = current;
    guint ms = (guint)(1000.0 * m->rateDen[currentRate] / m->rateNum[currentRate]);
    g_timeout_add(ms, deliver, p);
}

#define DONE(result, err)                                        \
    do {                                                         \
        umockdev_ioctl_client_complete(client, (result), (err)); \
        if (data)                                                \
            g_object_unref(data);                                \
        return TRUE;                                             \
    } while (0)

static gboolean handleIoctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer user)
{
    (void)base;
    (void)user;
    UMockdevIoctlData* data = NULL;
    const gulong request = umockdev_ioctl_client_get_request(client);
    if (!clientAlive(client))
        DONE(-1, ENODEV);

    switch (request) {
    case VIDIOC_QUERYCAP: {
        struct v4l2_capability* cap = resolve(client, sizeof *cap, &data);
        if (!cap)
            DONE(-1, EFAULT);
        memset(cap, 0, sizeof *cap);
        g_strlcpy((char*)cap->driver, "uvcvideo", sizeof cap->driver);
        g_strlcpy((char*)cap->card, productName, sizeof cap->card);
        g_strlcpy((char*)cap->bus_info, "usb-0000:00:14.0-2", sizeof cap->bus_info);
        cap->version = 0x060100;
        cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | (readMode ? V4L2_CAP_READWRITE : V4L2_CAP_STREAMING);
        cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
        DONE(0, 0);
    }
    case VIDIOC_ENUM_FMT: {
        struct v4l2_fmtdesc* f = resolve(client, sizeof *f, &data);
        if (!f)
            DONE(-1, EFAULT);
        guint32 seen[MAX_MODES];
        int distinct = 0;
        for (int i = 0; i < modeCount; ++i) {
            gboolean known = FALSE;
            for (int j = 0; j < distinct; ++j)
                known |= seen[j] == modes[i].format;
            if (!known)
                seen[distinct++] = modes[i].format;
        }
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || f->index >= (guint32)distinct)
            DONE(-1, EINVAL);
        guint32 index = f->index;
        memset(f, 0, sizeof *f);
        f->index = index;
        f->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        f->pixelformat = seen[index];
        f->flags = seen[index] == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
        g_strlcpy((char*)f->description, seen[index] == V4L2_PIX_FMT_MJPEG ? "Motion-JPEG" : "YUYV 4:2:2",
                  sizeof f->description);
        DONE(0, 0);
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        struct v4l2_frmsizeenum* s = resolve(client, sizeof *s, &data);
        if (!s)
            DONE(-1, EFAULT);
        guint32 n = 0;
        for (int i = 0; i < modeCount; ++i) {
            if (modes[i].format != s->pixel_format)
                continue;
            if (n++ == s->index) {
                s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                s->discrete.width = modes[i].width;
                s->discrete.height = modes[i].height;
                DONE(0, 0);
            }
        }
        DONE(-1, EINVAL);
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        struct v4l2_frmivalenum* v = resolve(client, sizeof *v, &data);
        if (!v)
            DONE(-1, EFAULT);
        for (int i = 0; i < modeCount; ++i) {
            const Mode* m = &modes[i];
            if (m->format == v->pixel_format && m->width == (int)v->width && m->height == (int)v->height &&
                v->index < (guint32)m->rates) {
                v->type = V4L2_FRMIVAL_TYPE_DISCRETE;
                v->discrete.numerator = m->rateDen[v->index];
                v->discrete.denominator = m->rateNum[v->index];
                DONE(0, 0);
            }
        }
        DONE(-1, EINVAL);
    }
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT:
    case VIDIOC_TRY_FMT: {
        struct v4l2_format* f = resolve(client, sizeof *f, &data);
        if (!f)
            DONE(-1, EFAULT);
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            DONE(-1, EINVAL);
        if (request == VIDIOC_G_FMT) {
            fillPix(&f->fmt.pix, current);
            DONE(0, 0);
        }
        if (request == VIDIOC_S_FMT && busy)
            DONE(-1, EBUSY);
        Mode* m = nearestMode(f->fmt.pix.pixelformat, f->fmt.pix.width, f->fmt.pix.height);
        fillPix(&f->fmt.pix, m);
        if (request == VIDIOC_S_FMT) {
            setMode(m, 0);
            logLine("format %s %dx%d", formatName(m->format), m->width, m->height);
        }
        DONE(0, 0);
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
        struct v4l2_streamparm* p = resolve(client, sizeof *p, &data);
        if (!p)
            DONE(-1, EFAULT);
        if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            DONE(-1, EINVAL);
        if (request == VIDIOC_S_PARM) {
            /* The listed interval nearest to the one asked for. */
            double want = p->parm.capture.timeperframe.numerator
                              ? (double)p->parm.capture.timeperframe.denominator / p->parm.capture.timeperframe.numerator
                              : 30.0;
            int best = 0;
            for (int i = 1; i < current->rates; ++i) {
                double a = (double)current->rateNum[i] / current->rateDen[i];
                double b = (double)current->rateNum[best] / current->rateDen[best];
                if (fabs(a - want) < fabs(b - want))
                    best = i;
            }
            currentRate = best;
            logLine("interval %d/%d", current->rateDen[best], current->rateNum[best]);
        }
        memset(&p->parm, 0, sizeof p->parm);
        p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        p->parm.capture.timeperframe.numerator = current->rateDen[currentRate];
        p->parm.capture.timeperframe.denominator = current->rateNum[currentRate];
        p->parm.capture.readbuffers = readMode ? 2 : 0;
        DONE(0, 0);
    }
    case VIDIOC_ENUMINPUT: {
        struct v4l2_input* in = resolve(client, sizeof *in, &data);
        if (!in)
            DONE(-1, EFAULT);
        if (in->index != 0)
            DONE(-1, EINVAL);
        memset(in, 0, sizeof *in);
        g_strlcpy((char*)in->name, "Camera 1", sizeof in->name);
        in->type = V4L2_INPUT_TYPE_CAMERA;
        DONE(0, 0);
    }
    case VIDIOC_G_INPUT: {
        int* index = resolve(client, sizeof *index, &data);
        if (!index)
            DONE(-1, EFAULT);
        *index = 0;
        DONE(0, 0);
    }
    case VIDIOC_S_INPUT: {
        int* index = resolve(client, sizeof *index, &data);
        if (!index)
            DONE(-1, EFAULT);
        DONE(*index == 0 ? 0 : -1, *index == 0 ? 0 : EINVAL);
    }
    case VIDIOC_REQBUFS: {
        struct v4l2_requestbuffers* r = resolve(client, sizeof *r, &data);
        if (!r)
            DONE(-1, EFAULT);
        if (readMode || r->memory != V4L2_MEMORY_MMAP)
            DONE(-1, EINVAL);
        if (busy)
            DONE(-1, EBUSY);
        int count = r->count > MAX_BUFFERS ? MAX_BUFFERS : (int)r->count;
        if (count > 0 && count < 2)
            count = 2;
        bufferCount = count;
        memset(queued, 0, sizeof queued);
        r->count = count;
        r->capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
        if (count > 0) {
            /* mmap() reaches the node's backing file: make room for every buffer. */
            if (truncate(backingFile, (off_t)count * bufferStride) != 0)
                perror("virtual_camera: buffers");
        }
        DONE(0, 0);
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
        struct v4l2_buffer* b = resolve(client, sizeof *b, &data);
        if (!b)
            DONE(-1, EFAULT);
        if (b->index >= (guint32)bufferCount)
            DONE(-1, EINVAL);
        if (request == VIDIOC_QBUF)
            queued[b->index] = TRUE;
        b->length = imageSize;
        b->m.offset = b->index * bufferStride;
        b->memory = V4L2_MEMORY_MMAP;
        b->flags = V4L2_BUF_FLAG_MAPPED | (queued[b->index] ? V4L2_BUF_FLAG_QUEUED : 0);
        DONE(0, 0);
    }
    case VIDIOC_DQBUF: {
        resolve(client, sizeof(struct v4l2_buffer), &data);
        if (!data)
            DONE(-1, EFAULT);
        deliverLater(client, data, FALSE);
        g_object_unref(data);
        return TRUE;
    }
    case VIDIOC_STREAMON:
        sequence = 0;
        DONE(0, 0);
    case VIDIOC_STREAMOFF:
        memset(queued, 0, sizeof queued);
        DONE(0, 0);
    default:
        DONE(-1, ENOTTY);
    }
}

static gboolean handleRead(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer user)
{
    (void)base;
    (void)user;
    const gboolean alive = clientAlive(client);
    if (!alive || !readMode) {
        umockdev_ioctl_client_complete(client, -1, alive ? EINVAL : ENODEV);
        return TRUE;
    }
    if (busy) {
        umockdev_ioctl_client_complete(client, -1, EBUSY);
        return TRUE;
    }
    deliverLater(client, umockdev_ioctl_client_get_arg(client), TRUE);
    return TRUE;
}

static gboolean moveToDead(gpointer key, gpointer value, gpointer user)
{
    (void)value;
    (void)user;
    g_hash_table_add(deadClients, key); /* its reference moves too */
    return TRUE;
}

static gboolean failFromNowOn(gpointer user)
{
    (void)user;
    failing = 0;
    unplugged = TRUE;
    g_hash_table_foreach_steal(liveClients, moveToDead, NULL);
    return G_SOURCE_REMOVE;
}

/* udev hears of the removal; the node fails a moment later. */
static gboolean unplug(gpointer user)
{
    (void)user;
    if (unplugged || failing)
        return G_SOURCE_CONTINUE;
    umockdev_testbed_uevent(testbed, devicePath, "remove");
    failing = g_timeout_add(200, failFromNowOn, NULL);
    return G_SOURCE_CONTINUE;
}

/* The device, with the sysfs attributes and udev properties of a UVC webcam
 * on a USB port. (A USB parent device would need this process to run inside
 * the testbed itself; its identity is in the properties.) */
static void addDevice(void)
{
    devicePath = umockdev_testbed_add_device(
        testbed, "video4linux", "video0", NULL, "name", productName, "dev", "81:0", "index", "0", NULL,
        "DEVNAME", "/dev/video0", "ID_V4L_VERSION", "2", "ID_V4L_CAPABILITIES", ":capture:",
        "ID_V4L_PRODUCT", productName, "ID_BUS", "usb", "ID_VENDOR_ID", "046d", "ID_MODEL_ID", "0825",
        "ID_VENDOR", "Virtual", "ID_MODEL", "Virtual_USB_Camera", "ID_SERIAL", "Virtual_USB_Camera",
        "ID_USB_DRIVER", "uvcvideo", "ID_PATH", "pci-0000:00:14.0-usb-0:2:1.0", "SUBSYSTEM", "video4linux",
        NULL);
}

/* The node answers again, to new descriptors; then udev hears of it. A
 * camera plugged in late appears in udev only now, as a real one does. */
static gboolean plugIn(gpointer user)
{
    if (failing) {
        g_source_remove(failing);
        failFromNowOn(NULL);
    }
    if (unplugged) {
        unplugged = FALSE;
        if (user && pictures[1]) { /* plugged in again, not late: the other picture */
            pictureShown = 1 - pictureShown;
            free(picture);
            picture = NULL;
            loadPicture(pictures[pictureShown]);
        }
        if (devicePath)
            umockdev_testbed_uevent(testbed, devicePath, "add");
        else
            addDevice();
    }
    return user ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

static GMainLoop* loop;
static int childStatus = 1;

static void childExited(GPid pid, gint status, gpointer user)
{
    (void)user;
    g_spawn_close_pid(pid);
    childStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    g_main_loop_quit(loop);
}

int main(int argc, char** argv)
{
    const char* modesPath = NULL;
    const char* picturePath = NULL;
    const char* pidPath = NULL;
    int commandAt = -1, lateMs = -1;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--")) {
            commandAt = i + 1;
            break;
        } else if (!strcmp(argv[i], "--modes") && i + 1 < argc) {
            modesPath = argv[++i];
        } else if (!strcmp(argv[i], "--picture") && i + 1 < argc) {
            picturePath = argv[++i];
        } else if (!strcmp(argv[i], "--name") && i + 1 < argc) {
            productName = argv[++i];
        } else if (!strcmp(argv[i], "--log") && i + 1 < argc) {
            logPath = argv[++i];
        } else if (!strcmp(argv[i], "--pidfile") && i + 1 < argc) {
            pidPath = argv[++i];
        } else if (!strcmp(argv[i], "--read")) {
            readMode = TRUE;
        } else if (!strcmp(argv[i], "--busy")) {
            busy = TRUE;
        } else if (!strcmp(argv[i], "--then") && i + 1 < argc) {
            pictures[1] = argv[++i];
        } else if (!strcmp(argv[i], "--late") && i + 1 < argc) {
            lateMs = atoi(argv[++i]);
        } else {
            fprintf(stderr, "virtual_camera: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (commandAt < 0 || commandAt >= argc || !modesPath || !readModes(modesPath)) {
        fprintf(stderr, "usage: virtual_camera --modes FILE [OPTIONS] -- COMMAND [ARGS...]\n");
        return 2;
    }
    pictures[0] = picturePath;
    loadPicture(picturePath);
    setMode(&modes[0], 0);

    testbed = umockdev_testbed_new();
    if (lateMs < 0)
        addDevice();
    /* umockdev does not make the node: a plain file, which mmap() reaches. */
    char* root = umockdev_testbed_get_root_dir(testbed);
    char* devDir = g_build_filename(root, "dev", NULL);
    g_mkdir_with_parents(devDir, 0755);
    backingFile = g_build_filename(devDir, "video0", NULL);
    g_file_set_contents(backingFile, "", 0, NULL);

    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(handleIoctl), NULL);
    g_signal_connect(handler, "handle-read", G_CALLBACK(handleRead), NULL);
    GError* error = NULL;
    if (!umockdev_testbed_attach_ioctl(testbed, "/dev/video0", handler, &error)) {
        fprintf(stderr, "virtual_camera: %s\n", error->message);
        return 2;
    }
    liveClients = g_hash_table_new_full(NULL, NULL, g_object_unref, NULL);
    deadClients = g_hash_table_new_full(NULL, NULL, g_object_unref, NULL);
    g_unix_signal_add(SIGUSR1, unplug, NULL);
    g_unix_signal_add(SIGUSR2, plugIn, GINT_TO_POINTER(1));
    /* Not there at the start: its node fails until it is plugged in. */
    if (lateMs >= 0) {
        unplugged = TRUE;
        g_timeout_add(lateMs, plugIn, NULL);
    }

    /* The command runs with umockdev's preload behind ours (which gives the
     * copies of a device descriptor that dup() makes to their original). */
    const char* preload = getenv("VIRTUAL_CAMERA_PRELOAD");
    char* ld = g_strdup_printf("%s%slibumockdev-preload.so.0", preload ? preload : "", preload ? ":" : "");
    char** env = g_get_environ();
    env = g_environ_setenv(env, "LD_PRELOAD", ld, TRUE);
    env = g_environ_setenv(env, "UMOCKDEV_DIR", root, TRUE);
    GPid pid;
    if (!g_spawn_async(NULL, argv + commandAt, env, G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH, NULL,
                       NULL, &pid, &error)) {
        fprintf(stderr, "virtual_camera: %s\n", error->message);
        return 2;
    }
    if (pidPath) {
        char* text = g_strdup_printf("%d\n", pid);
        g_file_set_contents(pidPath, text, -1, NULL);
        g_free(text);
    }
    loop = g_main_loop_new(NULL, FALSE);
    g_child_watch_add(pid, childExited, NULL);
    g_main_loop_run(loop);

    g_strfreev(env);
    g_free(ld);
    g_object_unref(testbed);
    return childStatus;
}
