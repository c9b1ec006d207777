#pragma once
#include <string>

// A gtest parameter name from free texts: letters and digits kept, every other run of
// characters one "_".
inline std::string TestName(const char* a, const char* b = "")
{
    std::string name;
    for (const char* text : {a, b}) {
        for (const char* p = text; *p; ++p) {
            const char c = *p;
            const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (keep)
                name += c;
            else if (!name.empty() && name.back() != '_')
                name += '_';
        }
        if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? std::string("case") : name;
}
