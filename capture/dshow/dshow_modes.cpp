/*
 * Turns the capability entries that IAMStreamConfig lists into CameraModes, lets chooseCameraMode
 * pick one, writes the chosen rate into that entry's media type and sets it on the camera.
 * cameraModeOf reads one entry's VIDEOINFOHEADER and caps. setCameraMode keeps the modes and their
 * media types in two parallel vectors, so an index chosen among the modes names the matching type.
 * Every kept type is freed at the end, whether chosen or not.
 */
#include "dshow_modes.h"

#include <vector>

#include "dshow_graph.h"

namespace {

// DirectShow's frame times are in 100 ns units.
const LONGLONG unitsPerSecond = 10000000;

// Turns a frame time in 100 ns units into frames per second as 10000000/frameTime; for example
// 333333 gives 10000000/333333, about 30 fps.
FrameRate rateOf(REFERENCE_TIME frameTime)
{
    // The frame time becomes the int denominator, so anything outside 1..0x7fffffff gives
    // FrameRate{} instead.
    if (frameTime <= 0 || frameTime > 0x7fffffff)
        return FrameRate{};
    return FrameRate{static_cast<int>(unitsPerSecond), static_cast<int>(frameTime)};
}

}  // namespace

bool cameraModeOf(const AM_MEDIA_TYPE* type, const VIDEO_STREAM_CONFIG_CAPS* caps, CameraMode* mode)
{
    // Only video with a VIDEOINFOHEADER format block at least that large passes, so the cast below
    // reads within pbFormat.
    if (!type || type->majortype != MEDIATYPE_Video || type->formattype != FORMAT_VideoInfo ||
        type->cbFormat < sizeof(VIDEOINFOHEADER) || !type->pbFormat)
        return false;
    const VIDEOINFOHEADER* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
    *mode = CameraMode{};
    mode->jpeg = type->subtype == MEDIASUBTYPE_MJPG;
    // RGB24 gets its own name; any other non-MJPG subtype is a FOURCC whose characters are Data1's
    // bytes, low byte first.
    if (type->subtype == MEDIASUBTYPE_RGB24)
        mode->rawFormat = "RGB24";
    else if (!mode->jpeg)  // a FOURCC subtype: YUY2, NV12, ...
        for (int i = 0; i < 4; ++i)
            mode->rawFormat += static_cast<char>((type->subtype.Data1 >> (8 * i)) & 0xff);
    mode->width = info->bmiHeader.biWidth;
    // A negative biHeight marks a top-down bitmap; the mode keeps the height positive.
    mode->height = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    // The entry's default rate, and the range its frame intervals allow (the
    // shortest interval is the fastest rate).
    const FrameRate current = rateOf(info->AvgTimePerFrame);
    if (current.numerator > 0)
        mode->rates.push_back(current);
    if (caps) {
        // The shortest interval is the fastest rate; the range is stored slowest first, and only
        // when both ends are usable.
        const FrameRate fastest = rateOf(caps->MinFrameInterval), slowest = rateOf(caps->MaxFrameInterval);
        if (fastest.numerator > 0 && slowest.numerator > 0)
            mode->rateRanges.push_back(RateRange{slowest, fastest});
    }
    return true;
}

void setCameraMode(IAMStreamConfig* config)
{
    int count = 0, size = 0;
    std::vector<CameraMode> modes;
    std::vector<AM_MEDIA_TYPE*> types;
    // The caps buffer must hold a VIDEO_STREAM_CONFIG_CAPS for the cast in cameraModeOf; one
    // buffer is reused for every entry.
    if (SUCCEEDED(config->GetNumberOfCapabilities(&count, &size)) && size >= int(sizeof(VIDEO_STREAM_CONFIG_CAPS))) {
        std::vector<BYTE> caps(size);
        for (int i = 0; i < count; ++i) {
            AM_MEDIA_TYPE* type = nullptr;
            CameraMode mode;
            // Anything but S_OK, S_FALSE included, skips the entry.
            if (config->GetStreamCaps(i, &type, caps.data()) != S_OK)
                continue;
            if (cameraModeOf(type, reinterpret_cast<const VIDEO_STREAM_CONFIG_CAPS*>(caps.data()), &mode)) {
                // Pushing both together keeps modes[i] and types[i] describing the same entry.
                modes.push_back(mode);
                types.push_back(type);
            } else {
                freeMediaType(type);
            }
        }
    }
    // A camera that lists no usable mode keeps the one it is in.
    const CameraChoice choice = chooseCameraMode(modes);
    if (choice.index >= 0) {
        AM_MEDIA_TYPE* type = types[choice.index];
        // AvgTimePerFrame is 10000000 × denominator / numerator, rounded to nearest: 30/1 gives
        // (10000000 + 15) / 30 = 333333.
        if (choice.rate.numerator > 0)
            reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->AvgTimePerFrame =
                (unitsPerSecond * choice.rate.denominator + choice.rate.numerator / 2) / choice.rate.numerator;
        config->SetFormat(type);
    }
    // The chosen type is freed too, after SetFormat has used it.
    for (AM_MEDIA_TYPE* type : types)
        freeMediaType(type);
}
