/*
 * Checks the page's three-colour gradient, from its slanted end points and its stops to the pixels
 * painted with it. The central rule is that a header painted with the page's size and its own
 * offset shows the same pixels as the page beneath it, so no seam appears. Geometry and alphas are
 * checked on the gradient itself, while the painting tests draw into images and compare channels.
 * The last test covers the change signals of the painter item.
 */
#include "ui/theme/gradient_header_painter.h"
#include "ui/theme/page_gradient.h"
#include "ui/theme/theme_colors.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace loomtide {
namespace {

void expectPoint(const QPointF& actual, double x, double y)
{
    EXPECT_NEAR(actual.x(), x, 1e-6);
    EXPECT_NEAR(actual.y(), y, 1e-6);
}

PageGradient opaqueGradient(bool rightToLeft)
{
    // Opaque, far-apart colours make every pixel tell where in the gradient it lies.
    PageGradient g;
    // Neighbouring stops share no channel, so a shift along the gradient changes at least two
    // channels at once.
    g.top = QColor(255, 0, 0);
    g.middle = QColor(0, 255, 0);
    g.bottom = QColor(0, 0, 255);
    g.rightToLeft = rightToLeft;
    return g;
}

TEST(PageGradient, EndPointsTurn15DegreesTowardTheLeadingTopCorner)
{
    const QRectF page(0, 0, 400, 800);
    const double s = std::sin(M_PI / 12) * 400; // half the height, turned
    const double c = std::cos(M_PI / 12) * 400;

    const PageGradient ltr = opaqueGradient(false);
    EXPECT_DOUBLE_EQ(ltr.angle(), -M_PI / 12);
    // Both end points lie 400 from the centre (200, 400). With s about 103.5 and c about 386.4,
    // the start is near (96.5, 13.6) and the end near (303.5, 786.4). Right to left mirrors x and
    // leaves y alone.
    expectPoint(ltr.start(page), 200 - s, 400 - c);
    expectPoint(ltr.end(page), 200 + s, 400 + c);

    const PageGradient rtl = opaqueGradient(true);
    EXPECT_DOUBLE_EQ(rtl.angle(), M_PI / 12);
    expectPoint(rtl.start(page), 200 + s, 400 - c);
    expectPoint(rtl.end(page), 200 - s, 400 + c);

    // Turned about the rectangle's own centre.
    expectPoint(ltr.start(page.translated(-30, 50)), 170 - s, 450 - c);
}

TEST(PageGradient, StopsAndAlphasPerBrightness)
{
    const ThemeColors colors = placeholderThemeColors(ThemeBrightness::light);
    const PageGradient light = PageGradient::of(colors, false, false);
    EXPECT_EQ(light.top.rgb(), colors.primary.rgb());
    EXPECT_EQ(light.middle.rgb(), colors.surface.rgb());
    EXPECT_EQ(light.bottom.rgb(), colors.secondary.rgb());
    // The tolerance covers alphas kept in 8 bits: 0.1 becomes 26 / 255 = 0.102 or 25 / 255 =
    // 0.098.
    EXPECT_NEAR(light.top.alphaF(), 0.1, 0.003);
    EXPECT_NEAR(light.middle.alphaF(), 0.04, 0.003);
    EXPECT_NEAR(light.bottom.alphaF(), 0.02, 0.003);

    // The same light colours go in again, so the differences in alpha come from the dark flag
    // alone.
    const PageGradient dark = PageGradient::of(colors, true, true);
    EXPECT_TRUE(dark.rightToLeft);
    EXPECT_NEAR(dark.top.alphaF(), 0.1, 0.003);
    EXPECT_NEAR(dark.middle.alphaF(), 0.06, 0.003);
    EXPECT_NEAR(dark.bottom.alphaF(), 0.03, 0.003);

    const QGradientStops stops = light.over(QRectF(0, 0, 100, 100)).stops();
    // Fatal, because the next line indexes the second stop.
    ASSERT_EQ(stops.size(), 3);
    EXPECT_DOUBLE_EQ(stops[1].first, 0.32);
    // The end points lie inside the page, so corners fall outside the gradient's span; padding
    // continues the end colours there instead of repeating the gradient.
    EXPECT_EQ(light.over(QRectF(0, 0, 100, 100)).spread(), QGradient::PadSpread);
}

QImage paintBox(const QSize& size, const PageGradient& g, const QSizeF& page, const QPointF& offset,
                const QColor& background = Qt::transparent)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and a translucent gradient would blend with them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintGradientHeader(painter, size, g, page, offset, background);
    return image;
}

// The largest difference of one channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            // The maximum over channels, not their sum, so a limit of 1 means one level in each
            // channel. Alpha counts too, which catches pixels left unpainted.
            largest = std::max({largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
        }
    return largest;
}

TEST(GradientHeaderPainter, AHeaderContinuesThePageBackgroundExactly)
{
    for (const bool rtl : {false, true}) {
        const PageGradient g = opaqueGradient(rtl);
        const QSize pageSize(300, 500);
        // With an empty page size the box is its own page, so this image is the reference for the
        // header.
        const QImage page = paintBox(pageSize, g, QSizeF(), QPointF());
        // A header 120 px down and 40 px in shows the page's pixels under it.
        const QImage header = paintBox(QSize(200, 60), g, pageSize, QPointF(40, 120));
        // One level is allowed for rounding, as the two images are rasterised separately.
        EXPECT_LE(largestDifference(header, page.copy(40, 120, 200, 60)), 1) << "rtl " << rtl;
        // Not the top of the page: the gradient really moved.
        EXPECT_GT(largestDifference(header, page.copy(40, 0, 200, 60)), 20);
    }
}

TEST(GradientHeaderPainter, PaintsTheBackgroundBeneathATranslucentGradient)
{
    PageGradient clear = opaqueGradient(false);
    clear.top = clear.middle = clear.bottom = QColor(0, 0, 0, 0);
    // All three stops have alpha 0, so only the background can give the pixel its colour.
    const QImage image = paintBox(QSize(10, 10), clear, QSizeF(), QPointF(), QColor(10, 20, 30));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(10, 20, 30));
}

TEST(GradientHeaderPainter, ChangingWhatItPaintsNotifiesOnlyOnChange)
{
    GradientHeaderPainter box;
    int changes = 0;
    QObject::connect(&box, &GradientHeaderPainter::offsetChanged, [&] { ++changes; });
    QObject::connect(&box, &GradientHeaderPainter::gradientChanged, [&] { ++changes; });
    box.setOffset(QPointF(0, 120));
    box.setOffset(QPointF(0, 120));
    box.setGradient(opaqueGradient(true));
    box.setGradient(opaqueGradient(true));
    // One change for the offset and one for the gradient. The repeated gradient is a newly built
    // object with equal fields, so the setter has to compare values.
    EXPECT_EQ(changes, 2);
}

} // namespace
} // namespace loomtide
