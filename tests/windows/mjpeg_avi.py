"""Writes an MJPEG AVI of the given JPEG frames at 30 a second, whatever their
sizes: its headers say the first frame's size. GStreamer's avimux will not
change size mid-stream; cameras and some encoders do.
    mjpeg_avi.py OUT.avi FRAME.jpg..."""
import struct
import sys


def jpeg_size(data):
    at = 2
    while at + 9 <= len(data):
        marker, length = data[at + 1], struct.unpack(">H", data[at + 2:at + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):  # start of frame: height, then width
            height, width = struct.unpack(">HH", data[at + 5:at + 9])
            return width, height
        at += 2 + length
    raise ValueError("no JPEG frame header")


def chunk(fourcc, data):
    return fourcc + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def main(out, paths):
    frames = [open(path, "rb").read() for path in paths]
    width, height = jpeg_size(frames[0])
    count, largest = len(frames), max(len(frame) for frame in frames)
    avih = struct.pack("<10I4I", 33333, largest * 30, 0, 0x10, count, 0, 1, largest, width, height, 0, 0, 0, 0)
    strh = b"vidsMJPG" + struct.pack("<IHHIIIIIIIIhhhh", 0, 0, 0, 0, 1, 30, 0, count, largest, 0xFFFFFFFF, 0,
                                     0, 0, width, height)
    strf = struct.pack("<IiiHH4sIiiII", 40, width, height, 1, 24, b"MJPG", width * height * 3, 0, 0, 0, 0)
    hdrl = chunk(b"LIST", b"hdrl" + chunk(b"avih", avih) + chunk(b"LIST", b"strl" + chunk(b"strh", strh) +
                                                              chunk(b"strf", strf)))
    movi, index = b"", b""
    for frame in frames:
        index += b"00dc" + struct.pack("<III", 0x10, 4 + len(movi), len(frame))
        movi += chunk(b"00dc", frame)
    riff = b"AVI " + hdrl + chunk(b"LIST", b"movi" + movi) + chunk(b"idx1", index)
    with open(out, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(riff)) + riff)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
