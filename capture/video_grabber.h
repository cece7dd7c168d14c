#pragma once

#include "cell_color.h"
#include "frame_source.h"

// The one camera object: owns the frame source and turns its newest frame into
// a grid of cell colours and luminances. Grid row 0 is the top of the picture
// and grid column 0 its right edge.
class VideoGrabber {
public:
    typedef FrameSource* (*SourceStarter)(int width, int height);

    // startSource defaults to the platform's camera; tests pass their own.
    VideoGrabber(int captureWidth, int captureHeight, int gridColumns, int gridRows,
                 SourceStarter startSource = buildCaptureGraph);

    void grabFrame();
    CellColor** cellColors();
    int* cellLuminance();

    // The program's grabber lives until the process ends; tests make and drop their own.
    ~VideoGrabber();

    // Stops the frame source; called on the way out of the process.
    void stopCapture();

    FrameSource* frameSource;

    int captureWidth;
    int captureHeight;
    int pixelCount;
    int gridColumns;
    int gridRows;
    int cellCount;
    unsigned char* frameBuffer;
    int frameBytes;
    CellColor** pixelColors;
    CellColor** cellAverages;
    CellColor** cellSums;
    int* cellLuminances;
    int* cellCounts;
    float columnScale;
    float rowScale;
    int* cellOfColumn;  // trunc(c * columnScale) for every picture column c

private:
    void addToCell(int k, int count, int red, int green, int blue);
};

// The process's grabber, made once by start-up; null until then.
extern VideoGrabber* videoGrabber;
