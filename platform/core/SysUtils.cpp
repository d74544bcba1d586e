#include "platform/core/SysUtils.h"

#include <cmath>

void Abort() { throw EAbort(); }

std::int64_t Round(double Value) { return static_cast<std::int64_t>(std::nearbyint(Value)); }

std::int64_t Trunc(double Value) { return static_cast<std::int64_t>(std::trunc(Value)); }
