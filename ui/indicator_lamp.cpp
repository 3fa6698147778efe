#include "ui/indicator_lamp.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QRectF>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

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

// Largest first: the window system is handed the pictures in this order,
// and the buffer they are gathered in is then allocated once at nearly its
// full size instead of growing and moving as each larger picture arrives.
constexpr std::array<int, 7> kIconSides{256, 128, 64, 48, 32, 24, 16};

bool IsIconSide(const QSize& size) {
  return size.width() == size.height() &&
         std::find(kIconSides.begin(), kIconSides.end(), size.width()) != kIconSides.end();
}

QPixmap IconPicture(int side) { return LampPixmap(IndicatorLamp::Green, QSize(side, side), 1.0); }

// The program's icon, drawn when it is asked for. It answers every question
// as an icon holding the seven pictures does. A picture asked for at one of
// its own sizes, as the window system asks for each once when the icon is
// set, is drawn for the asker and not kept; anything else is answered by
// such an icon, filled on first use.
class ProgramIconEngine final : public QIconEngine {
 public:
  ProgramIconEngine() = default;
  ProgramIconEngine(const ProgramIconEngine&) = default;

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const QPaintDevice* device = painter->device();
    const qreal ratio = device != nullptr ? device->devicePixelRatio() : qApp->devicePixelRatio();
    painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return pixmap(size, mode, state).size();
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    if (!drawn_ && mode == QIcon::Normal && state == QIcon::Off && IsIconSide(size)) return IconPicture(size.width());
    // At ratio 1 the icon hands the request to its pictures unchanged.
    return Drawn().pixmap(size, 1.0, mode, state);
  }
  void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override {
    Drawn().addPixmap(pixmap, mode, state);
  }
  void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    Drawn().addFile(fileName, size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    if (drawn_) return drawn_->availableSizes(mode, state);
    QList<QSize> sizes;
    if (mode == QIcon::Normal && state == QIcon::Off) {
      for (const int side : kIconSides) sizes.append(QSize(side, side));
    }
    return sizes;
  }
  QString key() const override { return QStringLiteral("ProgramIconEngine"); }
  QIconEngine* clone() const override { return new ProgramIconEngine(*this); }
  bool isNull() override { return false; }

 private:
  QIcon& Drawn() {
    if (!drawn_) {
      drawn_ = QIcon();
      for (const int side : kIconSides) drawn_->addPixmap(IconPicture(side));
    }
    return *drawn_;
  }

  std::optional<QIcon> drawn_;
};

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
  // Shared by the application and every window. Its pictures cost
  // milliseconds and, kept, a third of a megabyte: they are drawn only when
  // asked for (as the window system takes them once the window is up), not
  // when the icon is set. Released with the application.
  static QIcon* shared = nullptr;
  if (shared == nullptr) {
    shared = new QIcon(new ProgramIconEngine);
    qAddPostRoutine([] {
      delete shared;
      shared = nullptr;
    });
  }
  return *shared;
}

}  // namespace morvane
