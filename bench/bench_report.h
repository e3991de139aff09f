#pragma once

#include <cstdio>
#include <string>

// One line per target: "target <name>: <measured> (limit <limit>) ok|MISSED".
inline bool reportRatio(const std::string& name, double ratio, double limit)
{
    const bool ok = ratio <= limit;
    std::printf("target %s: %.2fx (limit %.2fx) %s\n", name.c_str(), ratio, limit, ok ? "ok" : "MISSED");
    return ok;
}
