/*
 * Converts between UTF-16 wide strings and UTF-8, and reads environment variables through the wide
 * API.
 */
#include "wide_text.h"

#include <windows.h>

std::string utf8(const std::wstring& text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // With length -1 the count includes the terminator, so the string holds n - 1 characters. If n
    // is 0 the conversion failed and the result is empty.
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring widen(const std::string& utf8Text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8Text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, utf8Text.c_str(), -1, &out[0], n);
    return out;
}

std::wstring environmentValue(const wchar_t* name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return std::wstring();
    std::wstring value(size, L'\0');
    // The first call counts the terminator and the second does not, so the resize drops it.
    value.resize(GetEnvironmentVariableW(name, &value[0], size));
    return value;
}
