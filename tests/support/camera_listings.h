#pragma once

// Reads tests/data/camera_listings.txt: real cameras' mode listings and the
// mode each must give, the one set of facts every mode test reads. Platform-
// free, so the Windows test camera reads the same file as the GStreamer tests.
#include <fstream>
#include <string>
#include <vector>

struct CameraListing {
    std::string name;
    std::string description;
    std::vector<std::string> caps;  // one structure each, GStreamer's syntax
    std::string chooses;            // the caps the rules must ask for

    // All structures as one caps string.
    std::string allCaps() const
    {
        std::string all;
        for (const std::string& s : caps)
            all += (all.empty() ? "" : "; ") + s;
        return all;
    }
};

inline std::vector<CameraListing> readCameraListings(const std::string& path)
{
    std::vector<CameraListing> listings;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t space = line.find(' ');
        const std::string word = line.substr(0, space), rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (word == "listing") {
            const size_t gap = rest.find(' ');
            listings.push_back(CameraListing{rest.substr(0, gap), gap == std::string::npos ? "" : rest.substr(gap + 1), {}, ""});
        } else if (word == "caps" && !listings.empty()) {
            listings.back().caps.push_back(rest);
        } else if (word == "chooses" && !listings.empty()) {
            listings.back().chooses = rest;
        }
    }
    return listings;
}

inline const CameraListing* findCameraListing(const std::vector<CameraListing>& listings, const std::string& name)
{
    for (const CameraListing& listing : listings)
        if (listing.name == name)
            return &listing;
    return nullptr;
}

// The value of field in one caps structure, without GStreamer: type marks
// such as "(int)" dropped, a list or range kept whole ("{ 30/1, 15/1 }",
// "[ 5/1, 60/1 ]"); empty when the field is not there.
inline std::string capsField(const std::string& structure, const std::string& field)
{
    std::string plain;
    for (size_t i = 0; i < structure.size(); ++i) {
        if (structure[i] == '(' && i > 0 && (structure[i - 1] == '=' || structure[i - 1] == ' ' ||
                                             structure[i - 1] == '{' || structure[i - 1] == '[' ||
                                             structure[i - 1] == ',')) {
            const size_t close = structure.find(')', i);
            if (close != std::string::npos) {
                i = close;
                continue;
            }
        }
        plain += structure[i];
    }
    const size_t at = plain.find(" " + field + "=") != std::string::npos ? plain.find(" " + field + "=") + 1
                                                                          : plain.find("," + field + "=") + 1;
    if (at == 0)
        return "";
    size_t i = at + field.size() + 1, depth = 0;
    std::string value;
    for (; i < plain.size(); ++i) {
        const char c = plain[i];
        if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']')
            --depth;
        else if (c == ',' && depth == 0)
            break;
        value += c;
    }
    return value;
}
