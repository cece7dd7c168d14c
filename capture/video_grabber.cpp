#include "video_grabber.h"

#include <cstring>

VideoGrabber* videoGrabber = nullptr;

// A table of count references to records that share one allocation, so walking
// the table stays cache-friendly.
static CellColor** newColorTable(int count)
{
    CellColor* records = new CellColor[count]();
    CellColor** table = new CellColor*[count];
    for (int i = 0; i < count; ++i)
        table[i] = &records[i];
    return table;
}

VideoGrabber::VideoGrabber(int captureWidth, int captureHeight, int gridColumns, int gridRows,
                           SourceStarter startSource)
    : frameSource(nullptr)
{
    this->captureWidth = captureWidth;
    this->captureHeight = captureHeight;
    pixelCount = captureWidth * captureHeight;
    pixelColors = newColorTable(pixelCount);

    frameBytes = pixelCount * 3;
    // Black cells until the first frame arrives.
    frameBuffer = new unsigned char[frameBytes]();

    this->gridColumns = gridColumns;
    this->gridRows = gridRows;
    cellCount = gridColumns * gridRows;
    cellAverages = newColorTable(cellCount);
    cellSums = newColorTable(cellCount);
    cellLuminances = new int[cellCount]();
    cellCounts = new int[cellCount]();

    columnScale = static_cast<float>(static_cast<double>(gridColumns) / captureWidth);
    rowScale = static_cast<float>(static_cast<double>(gridRows) / captureHeight);

    if (startSource)
        frameSource = startSource(captureWidth, captureHeight);
}

static void deleteColorTable(CellColor** table)
{
    delete[] table[0];
    delete[] table;
}

VideoGrabber::~VideoGrabber()
{
    delete frameSource;
    delete[] frameBuffer;
    deleteColorTable(pixelColors);
    deleteColorTable(cellAverages);
    deleteColorTable(cellSums);
    delete[] cellLuminances;
    delete[] cellCounts;
}

void VideoGrabber::grabFrame()
{
    // 1. Copy the newest frame; with none new the buffer keeps the last one.
    if (frameSource)
        frameSource->copyNewestFrame(frameBuffer, &frameBytes);

    // The walk below must cover a whole frame; a source only ever copies whole
    // frames, and this keeps the walk inside the buffer whatever it reports.
    if (frameBytes != pixelCount * 3)
        frameBytes = pixelCount * 3;

    // 2. Walk the pixels from the end of the buffer: the picture's top-right pixel first.
    int o = frameBytes;
    for (int i = 0; i < pixelCount; ++i) {
        CellColor* pixel = pixelColors[i];
        pixel->red = frameBuffer[o - 1];
        pixel->green = frameBuffer[o - 2];
        pixel->blue = frameBuffer[o - 3];
        o -= 3;
    }

    // 3. Sum 4x4 blocks; the last picture column (the left edge) is never summed.
    for (int r = 0; r < captureHeight; ++r) {
        int cellRow = static_cast<int>(r * static_cast<double>(rowScale));
        for (int c = 0; c < captureWidth - 1; ++c) {
            int k = cellRow * gridColumns + static_cast<int>(c * static_cast<double>(columnScale));
            const CellColor* pixel = pixelColors[r * captureWidth + c];
            CellColor* sum = cellSums[k];
            ++cellCounts[k];
            sum->red += pixel->red;
            sum->green += pixel->green;
            sum->blue += pixel->blue;
        }
    }

    // 4. Average, weigh into a luminance, and clear the sums for the next call.
    //    The weights add up to 0.999, so white gives 254.
    for (int k = 0; k < cellCount; ++k) {
        CellColor* average = cellAverages[k];
        CellColor* sum = cellSums[k];
        int count = cellCounts[k];
        if (count > 0) {
            average->red = sum->red / count;
            average->green = sum->green / count;
            average->blue = sum->blue / count;
        }
        cellLuminances[k] = static_cast<int>(average->blue * 0.071169 + average->green * 0.71516 +
                                             average->red * 0.212671);
        cellCounts[k] = 0;
        sum->red = sum->green = sum->blue = 0;
    }
}

CellColor** VideoGrabber::cellColors()
{
    return cellAverages;
}

int* VideoGrabber::cellLuminance()
{
    return cellLuminances;
}

void VideoGrabber::stopCapture()
{
    if (frameSource)
        frameSource->stop();
}
