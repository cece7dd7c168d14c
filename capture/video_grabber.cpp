#include "video_grabber.h"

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
    // The grid column of each picture column, worked out once instead of per pixel.
    cellOfColumn = new int[captureWidth];
    for (int c = 0; c < captureWidth; ++c)
        cellOfColumn[c] = static_cast<int>(c * static_cast<double>(columnScale));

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
    delete[] cellOfColumn;
}

void VideoGrabber::addToCell(int k, int count, int red, int green, int blue)
{
    if (k < 0)
        return;
    cellCounts[k] += count;
    cellSums[k]->red += red;
    cellSums[k]->green += green;
    cellSums[k]->blue += blue;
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

    // 2 and 3 in one sweep. Walk the pixels from the end of the buffer (the
    // picture's top-right pixel first) and sum 4x4 blocks as we go. Neighbouring
    // pixels share a cell, so each run of them is summed in locals and added to
    // the cell once.
    const unsigned char* source = frameBuffer + frameBytes;
    CellColor** pixel = pixelColors;
    for (int r = 0; r < captureHeight; ++r) {
        const int rowStart = static_cast<int>(r * static_cast<double>(rowScale)) * gridColumns;
        int runCell = -1, runCount = 0, runRed = 0, runGreen = 0, runBlue = 0;
        for (int c = 0; c < captureWidth; ++c, ++pixel) {
            source -= 3;
            const int blue = source[0], green = source[1], red = source[2];
            CellColor* record = *pixel;
            record->red = red;
            record->green = green;
            record->blue = blue;
            if (c == captureWidth - 1)
                continue;  // the last picture column (the left edge) is never summed
            const int k = rowStart + cellOfColumn[c];
            if (k != runCell) {
                addToCell(runCell, runCount, runRed, runGreen, runBlue);
                runCell = k;
                runCount = runRed = runGreen = runBlue = 0;
            }
            ++runCount;
            runRed += red;
            runGreen += green;
            runBlue += blue;
        }
        addToCell(runCell, runCount, runRed, runGreen, runBlue);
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
