// The program's icon, drawn in code: a small rack module with a display and two knobs.
#pragma once

#include <QIcon>

namespace orvex {

QIcon AppIcon();

} // namespace orvex
