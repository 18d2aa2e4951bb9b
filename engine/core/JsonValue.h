#pragma once
// The full JSON value type, for code that builds or reads values; most
// headers only need the light declaration of engine/core/Json.h.
#include <nlohmann/json.hpp>

#include "engine/core/Json.h"
