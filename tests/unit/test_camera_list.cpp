/*
 * Checks that distinctCameras returns the indices of the listed cameras to offer, so that a camera
 * seen through both V4L2 and libcamera is offered once, and that usbPortFromSysfsPath takes a V4L2
 * node's USB interface from its sysfs path. In these cases the V4L2 node is kept whichever comes
 * first, while a sensor-only node gives way to the libcamera camera in the cases that have one.
 */
#include <gtest/gtest.h>

#include "capture/camera_list.h"

namespace {

using Api = ListedCamera::Api;

// A V4L2 entry; an empty usbPort stands for a node whose sysfs path gave no port, and sensorOnly
// for a receiver's Bayer node.
ListedCamera node(const char* usbId, const char* usbPort = "", bool sensorOnly = false)
{
    ListedCamera c;
    c.api = Api::v4l2;
    c.usbId = usbId;
    c.usbPort = usbPort;
    c.sensorOnly = sensorOnly;
    return c;
}

ListedCamera libcamera(const char* id)
{
    ListedCamera c;
    c.api = Api::libcamera;
    c.id = id;
    return c;
}

// An entry from another lister, with nothing set beyond value-initialisation.
ListedCamera other()
{
    return ListedCamera{};
}

}  // namespace

// A libcamera id matches a node when it ends in "-port-usbId" with both equal; a node without a
// port matches on the usb id alone, but only while that model has a single node. An id ending in
// "1046d:0825" must not match "046d:0825".
TEST(CameraList, EachCameraIsOfferedOnce)
{
    struct Case { const char* system; std::vector<ListedCamera> listed; std::vector<std::size_t> kept; };
    const Case cases[] = {
        {"a laptop's webcam, through libcamera first and V4L2",
         {libcamera("\\_SB_.PCI0.XHC_.RHUB.HS05-5:1.0-0c45:6723"), node("0c45:6723", "5:1.0")}, {1}},
        {"a USB webcam on a Pi, V4L2 first",
         {node("046d:0825", "1.2:1.0"), libcamera("/base/scb/pcie@7d500000/pci@0,0/usb@0,0-1.2:1.0-046d:0825")}, {0}},
        {"two webcams of one model: each libcamera camera matches its own port",
         {node("046d:0825", "1:1.0"), node("046d:0825", "2:1.0"),
          libcamera("PCI0-2:1.0-046d:0825"), libcamera("PCI0-1:1.0-046d:0825")}, {0, 1}},
        {"two of one model where sysfs gave no ports: neither can be told, both stay",
         {node("046d:0825"), node("046d:0825"), libcamera("PCI0-1:1.0-046d:0825")}, {0, 1, 2}},
        {"one node of the model without its port: the model is enough",
         {node("046d:0825"), libcamera("PCI0-1:1.0-046d:0825")}, {0}},
        {"a Pi camera module: its receiver's Bayer node gives way to libcamera",
         {node("", "", true), libcamera("/base/soc/i2c0mux/i2c@1/imx219@10")}, {1}},
        {"a Bayer node without libcamera stays: the program can then say why it fails",
         {node("", "", true)}, {0}},
        {"a Pi camera module and a USB webcam",
         {node("", "", true), node("046d:0825", "1.2:1.0"), libcamera("/base/soc/i2c0mux/i2c@1/imx219@10"),
          libcamera("/base/usb@0,0-1.2:1.0-046d:0825")}, {1, 2}},
        {"another model's id, or a model that only ends alike, is another camera",
         {node("046d:0825", "1:1.0"), libcamera("PCI0-1:1.0-046d:0826"), libcamera("PCI0-1:1.0-1046d:0825")}, {0, 1, 2}},
        {"libcamera's virtual camera and another lister's camera",
         {libcamera("Virtual0"), other()}, {0, 1}},
        {"nothing listed", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(distinctCameras(c.listed), c.kept) << c.system;
}

// The port is the interface folder just above video4linux without its leading bus number and dash,
// so 1-1.2:1.0 gives 1.2:1.0; paths with no such folder give an empty string.
TEST(CameraList, UsbPortComesFromTheInterfaceAboveVideo4linux)
{
    struct Case { const char* path; const char* port; };
    const Case cases[] = {
        {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-5/1-5:1.0/video4linux/video0", "5:1.0"},
        {"/sys/devices/platform/scb/fd500000.pcie/pci0000:00/0000:00:00.0/0000:01:00.0/usb1/1-1/1-1.2/1-1.2:1.0/"
         "video4linux/video2", "1.2:1.0"},
        {"/sys/devices/platform/soc/fe801000.csi/video4linux/video0", ""},  // not USB
        {"/sys/devices/virtual/video4linux/video7", ""},
        {"/video4linux/video0", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(usbPortFromSysfsPath(c.path), c.port) << c.path;
}
