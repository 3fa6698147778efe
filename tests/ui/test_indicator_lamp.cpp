/*
 * Checks the pictures drawn for the indicator lamp and the program icon. LampPixmap must return a
 * pixmap of the logical size times the device pixel ratio: black at a corner, the chosen lamp at
 * full colour, and the other two lamps dim but still drawn. An empty size must give a null pixmap.
 * ProgramIcon is compared pixel for pixel with green-lamp pixmaps at seven square sizes. Every
 * sample goes through At, which maps points of a 32 x 32 design box onto whatever image size was
 * rendered.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <array>

#include "ui/indicator_lamp.h"

namespace morvane {
namespace {

// Lamp centres in the 32 x 32 design box, top to bottom.
constexpr std::array<QPointF, 3> kCentres{QPointF(16, 7), QPointF(16, 16), QPointF(16, 25)};

// Scales a design-box point to the image and truncates. For a 36 x 37 logical pixmap at ratio 2
// (72 x 74 pixels), the middle lamp (16, 16) is read at pixel (36, 37), and the corner probe (2,
// 2) at (4, 4), since 4.5 and 4.625 truncate to 4.
QColor At(const QImage& image, QPointF designPoint) {
  const int x = static_cast<int>(designPoint.x() * image.width() / 32.0);
  const int y = static_cast<int>(designPoint.y() * image.height() / 32.0);
  return image.pixelColor(x, y);
}

// Pairs a lamp with the index into kCentres where it must be lit and the exact colour expected
// there.
struct LampCase {
  IndicatorLamp lamp;
  std::size_t litIndex;
  QColor lit;
};

TEST(IndicatorLamp, PixmapHasLogicalSizeTimesRatioAndLightsOneLamp) {
  const std::array<LampCase, 3> lamps{{
      {IndicatorLamp::Red, 0, QColor(255, 0, 0)},
      {IndicatorLamp::Amber, 1, QColor(255, 255, 0)},
      {IndicatorLamp::Green, 2, QColor(0, 255, 0)},
  }};
  // Both ratios and a size that is neither square nor 32 x 32 are crossed with every lamp, so the
  // drawing must scale to the box rather than assume a fixed pixel size.
  for (const qreal ratio : {1.0, 2.0}) {
    for (const QSize logical : {QSize(32, 32), QSize(36, 37)}) {
      for (const LampCase& c : lamps) {
        SCOPED_TRACE(testing::Message() << "ratio " << ratio << " lamp " << static_cast<int>(c.lamp)
                                        << " size " << logical.width() << "x" << logical.height());
        const QPixmap pixmap = LampPixmap(c.lamp, logical, ratio);
        // pixmap.size() is in device pixels, so 36 x 37 at ratio 2 must come back as 72 x 74.
        EXPECT_EQ(pixmap.size(), logical * ratio);
        EXPECT_EQ(pixmap.devicePixelRatio(), ratio);
        const QImage image = pixmap.toImage();
        // Point (2, 2) lies outside all three lamps, so it samples the background.
        EXPECT_EQ(At(image, QPointF(2, 2)), QColor(Qt::black));
        for (std::size_t i = 0; i < kCentres.size(); ++i) {
          const QColor colour = At(image, kCentres[i]);
          if (i == c.litIndex) {
            EXPECT_EQ(colour, c.lit);
          } else {
            // An unlit lamp must be dark (no channel above 128) yet not pure black, which keeps it
            // distinct from the background.
            EXPECT_LE(std::max({colour.red(), colour.green(), colour.blue()}), 128) << "lamp " << i;
            EXPECT_NE(colour, QColor(Qt::black)) << "lamp " << i << " not drawn";
          }
        }
      }
    }
  }
}

TEST(IndicatorLamp, EmptySizeGivesNullPixmap) {
  EXPECT_TRUE(LampPixmap(IndicatorLamp::Red, QSize(0, 0), 1.0).isNull());
}

TEST(IndicatorLamp, ProgramIconOffersCrispSizes) {
  const QIcon icon = ProgramIcon();
  ASSERT_FALSE(icon.isNull());
  // A 64 x 64 request at ratio 2.0 must come back at 128 x 128 device pixels.
  EXPECT_EQ(icon.pixmap(QSize(64, 64), 2.0).size(), QSize(128, 128));
}

TEST(IndicatorLamp, ProgramIconIsTheGreenLampAtEachOfItsSizes) {
  const QIcon icon = ProgramIcon();
  const QList<QSize> sizes = icon.availableSizes();
  EXPECT_EQ(sizes.size(), 7);
  for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(side);
    EXPECT_TRUE(sizes.contains(QSize(side, side)));
    const QSize size(side, side);
    // Both sides are converted to RGB32 so that a difference in alpha format alone cannot fail the
    // comparison.
    const QImage picture = icon.pixmap(size).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage lamp = LampPixmap(IndicatorLamp::Green, size, 1.0).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(picture, lamp);
  }
  // Between its sizes the icon scales the next larger picture down.
  EXPECT_EQ(icon.pixmap(QSize(20, 20)).size(), QSize(20, 20));
}

}  // namespace
}  // namespace morvane
