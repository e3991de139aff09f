#pragma once

#include <vector>

// The statements that make each schema version of the store: entry 0 makes version 1 in an
// empty file, entry n turns version n into version n + 1. The texts are also what an existing
// store's schema is compared with, so they never change once released.
const std::vector<std::vector<const char*>>& storeSchemaSteps();
