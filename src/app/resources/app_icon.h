// The program's icon, drawn in code: a small rack module with a display and two knobs.
#pragma once

#include <QIcon>
#include <QImage>

namespace orvex {

QIcon AppIcon();

// The icon drawn at `size` × `size` pixels; the installed PNGs of the desktop entry are made
// with it (data/icons/render_icons.cpp).
QImage AppIconImage(int size);

} // namespace orvex
