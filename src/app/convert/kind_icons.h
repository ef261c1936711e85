// The converter's pictures of input and output kinds, drawn here rather than loaded from files.
#pragma once

#include "engine/convert/input_kind.h"

#include <QPixmap>
#include <QString>

namespace orvex {

inline constexpr int kKindIconSize = 32;

// The picture of a kind (for KindIcon::Model, `model` 1..4 picks the instrument); a transparent
// square for KindIcon::None.
QPixmap KindPicture(KindIcon icon, int model = 0);

// The name of the hidden image that holds the picture: "imgAny", "imgMidi", "imgSysEx",
// "imgR6A_1".."imgR6A_4", "imgSVD", "imgR46"; empty for KindIcon::None.
QString KindImageName(const IconChoice& choice);

// What the picture stands for, for tool tips: "Standard MIDI File", "JV-2080 SysEx file", ...
QString KindDescription(const IconChoice& choice);

// The arrow beside the chosen action.
QPixmap ActionPicture();
// The small triangle of the button that opens the action list.
QPixmap DropDownPicture();

} // namespace orvex
