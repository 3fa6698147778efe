#pragma once
// The traffic-light pictures shown in the main window's Image1 and the
// program's icon. Both are drawn with QPainter at the target resolution, so
// they stay crisp at any device pixel ratio.

#include <QIcon>
#include <QPixmap>
#include <QSize>

#include "link/main_view.h"

namespace morvane {

// The picture of `lamp` at `logicalSize` device-independent pixels; the pixmap
// holds logicalSize * devicePixelRatio pixels and carries that ratio.
[[nodiscard]] QPixmap LampPixmap(IndicatorLamp lamp, QSize logicalSize, qreal devicePixelRatio);

// The program's icon: the traffic light with its green lamp lit.
[[nodiscard]] QIcon ProgramIcon();

}  // namespace morvane
