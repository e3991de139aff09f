#pragma once

#include "core/timestamp.h"

#include <QString>

// What both register pages take for a new record: its id and its registration time. Tests
// derive and override.
class DirectoryServices {
public:
    virtual ~DirectoryServices() = default;
    virtual QString newId();  // a random (version 4) UUID
    virtual Timestamp now();
};
