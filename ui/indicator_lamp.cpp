#include "ui/indicator_lamp.h"

#include <QPainter>
#include <QRectF>
#include <array>
#include <cmath>

namespace morvane {
namespace {

// Drawn in a 32 x 32 design box and scaled onto the target.
constexpr qreal kDesignSize = 32.0;
constexpr qreal kLampRadius = 4.6;
constexpr qreal kRimWidth = 1.4;
constexpr qreal kLampCentreX = 16.0;
constexpr std::array<qreal, 3> kLampCentreY{7.0, 16.0, 25.0};  // top, middle, bottom

struct LampColours {
  QColor lit;
  QColor dim;
};

// Top red, middle yellow, bottom green.
const std::array<LampColours, 3>& Colours() {
  static const std::array<LampColours, 3> colours{{
      {QColor(255, 0, 0), QColor(128, 0, 0)},
      {QColor(255, 255, 0), QColor(128, 128, 0)},
      {QColor(0, 255, 0), QColor(0, 128, 0)},
  }};
  return colours;
}

constexpr std::size_t LitIndex(IndicatorLamp lamp) {
  switch (lamp) {
    case IndicatorLamp::Red: return 0;
    case IndicatorLamp::Amber: return 1;
    case IndicatorLamp::Green: return 2;
  }
  return 0;
}

void DrawTrafficLight(QPainter& painter, IndicatorLamp lamp) {
  painter.fillRect(QRectF(0, 0, kDesignSize, kDesignSize), Qt::black);
  const std::size_t lit = LitIndex(lamp);
  for (std::size_t i = 0; i < kLampCentreY.size(); ++i) {
    const QPointF centre(kLampCentreX, kLampCentreY[i]);
    if (i == lit) {
      painter.setPen(QPen(QColor(192, 192, 192), kRimWidth));
      painter.setBrush(Colours()[i].lit);
    } else {
      painter.setPen(Qt::NoPen);
      painter.setBrush(Colours()[i].dim);
    }
    painter.drawEllipse(centre, kLampRadius, kLampRadius);
  }
}

}  // namespace

QPixmap LampPixmap(IndicatorLamp lamp, QSize logicalSize, qreal devicePixelRatio) {
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  const QSize pixels(static_cast<int>(std::lround(logicalSize.width() * ratio)),
                     static_cast<int>(std::lround(logicalSize.height() * ratio)));
  if (pixels.isEmpty()) return {};
  QPixmap pixmap(pixels);
  pixmap.fill(Qt::black);
  {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Stretched, as a picture box stretches its picture.
    painter.scale(pixels.width() / kDesignSize, pixels.height() / kDesignSize);
    DrawTrafficLight(painter, lamp);
  }
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addPixmap(LampPixmap(IndicatorLamp::Green, QSize(side, side), 1.0));
  }
  return icon;
}

}  // namespace morvane
