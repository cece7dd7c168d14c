/*
 * Turns a picture source and what went wrong with it into the sentences the user reads.
 * sourceLabel makes the subject from the source's kind and cleaned name, what adds the problem,
 * and troubleLine ends it with what is on screen now: the last frame or the test pattern. The
 * other lines reuse sourceLabel for the source's later news. problemName gives each problem a
 * fixed token that the page can act on without reading the words.
 */
#include "capture_lines.h"

#include "printable_text.h"

// Each enumerator maps to its own name spelled as in code, so the token stays the same whatever
// the wording of the lines.
const char* problemName(CaptureProblem problem)
{
    switch (problem) {
    case CaptureProblem::none: return "none";
    case CaptureProblem::cannotStart: return "cannotStart";
    case CaptureProblem::noCapturePlugins: return "noCapturePlugins";
    case CaptureProblem::noCamera: return "noCamera";
    case CaptureProblem::noCameraSupport: return "noCameraSupport";
    case CaptureProblem::refused: return "refused";
    case CaptureProblem::notFound: return "notFound";
    case CaptureProblem::folder: return "folder";
    case CaptureProblem::emptyFile: return "emptyFile";
    case CaptureProblem::held: return "held";
    case CaptureProblem::notPlayable: return "notPlayable";
    case CaptureProblem::failed: return "failed";
    case CaptureProblem::unplugged: return "unplugged";
    case CaptureProblem::streamEnded: return "streamEnded";
    case CaptureProblem::sizeChanged: return "sizeChanged";
    }
    // Reached only for a value outside the listed enumerators; it is reported as the generic
    // failure.
    return "failed";
}

std::string sourceLabel(const CaptureSource& source)
{
    // Cleaned once here, so every branch and every line built on the label prints the same text.
    const std::string name = printableText(source.name);
    switch (source.kind) {
    case SourceKind::camera:
        // Only a camera has a fallback for a missing name; a file or description with an empty
        // name still gets its quotes.
        return name.empty() ? "The camera" : "Camera \"" + name + "\"";
    case SourceKind::file:
        return "Video file \"" + name + "\"";
    case SourceKind::description:
        return "Video source \"" + name + "\"";
    case SourceKind::library:
        return name;
    }
    return name;
}

// " (detail)", or nothing without one.
static std::string inBrackets(const std::string& detail)
{
    // Calls printableText with the same 200 that what passes for its fallback detail, so every
    // detail is cleaned the same way.
    return detail.empty() ? "" : " (" + printableText(detail, 200) + ")";
}

// Builds the sentence up to, but not including, what the user sees now. pictureShown picks the
// verb for the problems that use gone: streamEnded with a picture already shown and the label
// Camera "HD" gives: Camera "HD" stopped: its stream ended (unplugged, or the permission taken
// back).
static std::string what(const std::string& label, const CaptureTrouble& trouble, bool pictureShown)
{
    const std::string gone = pictureShown ? " stopped: " : " failed: ";
    switch (trouble.problem) {
    case CaptureProblem::cannotStart: return label + " cannot start" + inBrackets(trouble.detail);
    case CaptureProblem::noCapturePlugins: return label + " has no plug-in that finds cameras";
    // These two name no source, because no particular device is at fault.
    case CaptureProblem::noCamera: return "No camera found";
    case CaptureProblem::noCameraSupport: return "This browser offers no camera";
    case CaptureProblem::refused: return label + " was refused";
    case CaptureProblem::notFound: return label + " not found";
    case CaptureProblem::folder: return label + " is a folder, not a video file";
    case CaptureProblem::emptyFile: return label + " is empty";
    case CaptureProblem::held:
        return label + " cannot be opened: another program holds it, or you may not open it" +
               inBrackets(trouble.detail);
    case CaptureProblem::notPlayable:
        return label + " is not a video this computer can play" + inBrackets(trouble.detail);
    case CaptureProblem::unplugged: return label + " was unplugged";
    case CaptureProblem::streamEnded:
        return label + gone + "its stream ended (unplugged, or the permission taken back)";
    case CaptureProblem::sizeChanged: return label + gone + "its pictures changed size";
    // Both fall to the generic line after the switch, where an empty detail becomes "unknown
    // error".
    case CaptureProblem::none:
    case CaptureProblem::failed:
        break;
    }
    return label + gone + printableText(trouble.detail.empty() ? "unknown error" : trouble.detail, 200);
}

// For example, notFound for the file clip.avi with no picture shown yet gives: Video file
// "clip.avi" not found; showing a test pattern instead.
std::string troubleLine(const CaptureSource& source, const CaptureTrouble& trouble, bool pictureShown)
{
    return what(sourceLabel(source), trouble, pictureShown) +
           (pictureShown ? "; keeping the last frame." : "; showing a test pattern instead.");
}

std::string endedEarlyLine(const CaptureSource& source)
{
    // Always says "failed" and always falls back to the test pattern, since no picture was ever
    // shown.
    return sourceLabel(source) + " failed: it ended before its first picture; showing a test pattern instead.";
}

std::string silenceLine(const CaptureSource& source)
{
    return sourceLabel(source) + " has shown no picture yet; still waiting for it.";
}

std::string leftBehindLine(const CaptureSource& source)
{
    return sourceLabel(source) + " does not stop; leaving it behind.";
}

std::string backLine(const CaptureSource& camera)
{
    return sourceLabel(camera) + " is back.";
}

std::string foundLine(const CaptureSource& camera, bool insteadOfTestPattern)
{
    // insteadOfTestPattern true ends the line with "test pattern."; false ends it with "last
    // frame.".
    return sourceLabel(camera) + " found; showing it instead of the " +
           (insteadOfTestPattern ? "test pattern." : "last frame.");
}

std::string restlessLine(const CaptureSource& camera)
{
    return sourceLabel(camera) + " keeps coming and going; no more lines about it until it has kept still for a minute.";
}

std::string pageHiddenLine()
{
    return "The page is hidden: the camera is let go until it shows again.";
}

std::string pageShownLine()
{
    return "The page shows again: the camera is back on.";
}
