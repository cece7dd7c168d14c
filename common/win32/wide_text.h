#pragma once

// Text between Windows' wide-character API and the program's UTF-8: every
// name the programs print or pass on (folders, files, cameras, settings)
// goes through here, so any script survives.
#include <string>

std::string utf8(const std::wstring& text);
std::wstring widen(const std::string& utf8Text);

// An environment variable read with the wide API; empty when it is not set.
std::wstring environmentValue(const wchar_t* name);
