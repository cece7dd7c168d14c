#pragma once

#include <gst/gst.h>

// Registers the fake camera provider (see fake_camera.cpp); plugin may be null
// to register it in this process only.
gboolean registerFakeCameras(GstPlugin* plugin);
