/*
 * Loads the about and licence pages into a QmlScene with real models and checks their texts,
 * geometry and entry counts. Each model is declared before its scene, so it outlives the QML that
 * is bound to it. The tests assert the root before they look further, because after a failed load
 * find() returns null.
 */
#include "qml_scene.h"

#include "ui/pages/about/about_page_model.h"
#include "ui/pages/about/licenses_model.h"

#include <gtest/gtest.h>

namespace loomtide::test {
namespace {

// A missing item gives a readable mismatch in the comparison, not a null dereference.
QString textOf(const QQuickItem* item)
{
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
}

TEST(AboutPageQml, TabFormShowsNameVersionAndLinks)
{
    AboutPageModel model({});
    QmlScene scene("AboutPage { model: aboutModel }", QSize(800, 900),
                   {{QStringLiteral("aboutModel"), QVariant::fromValue(&model)}});
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    EXPECT_TRUE(scene.warnings.isEmpty()) << scene.warnings.join(u'\n').toStdString();

    EXPECT_EQ(textOf(scene.find("aboutName")), QStringLiteral("Loomtide"));
    EXPECT_EQ(textOf(scene.find("aboutVersion")), QStringLiteral("Version: ") + appVersion());
    EXPECT_EQ(textOf(scene.find("aboutPlatforms")),
              QStringLiteral("Supported platforms: Android, iOS, Mac and Windows."));
    EXPECT_EQ(textOf(scene.find("aboutWebsite")), QStringLiteral("loomtide.example"));
    // shown() is used because a hidden button may still exist in the tree.
    EXPECT_FALSE(scene.shown("backButton")) << "the tab has no bar of its own";
    auto* icon = scene.find("aboutIcon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 256);
    EXPECT_EQ(icon->property("source").toUrl(), model.iconForPixelRatio(1.0));
    EXPECT_EQ(scene.find("aboutContent")->y(), 16);
    // The content column is at most 500 wide and centred.
    EXPECT_EQ(scene.find("aboutContent")->width(), 500);
    // (800 - 500) / 2 = 150 on either side.
    EXPECT_EQ(scene.find("aboutContent")->x(), 150);
}

// Wide enough, the three links stand on one centred line; narrow, they wrap onto centred lines.
TEST(AboutPageQml, LinksWrapOntoCentredLines)
{
    AboutPageModel model({});
    QmlScene scene("AboutPage { model: aboutModel; standalone: true }", QSize(800, 900),
                   {{QStringLiteral("aboutModel"), QVariant::fromValue(&model)}});
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    EXPECT_TRUE(scene.shown("backButton"));
    const QList<QQuickItem*> buttons{scene.find("aboutLicenses"), scene.find("aboutTerms"), scene.find("aboutPrivacy")};
    auto* row = scene.find("aboutLinks");
    // Buttons on one line share their y, so the number of different values is the number of lines.
    const auto lines = [&] {
        QList<qreal> ys;
        for (auto* b : buttons)
            if (!ys.contains(b->y())) ys << b->y();
        return ys.size();
    };
    const auto centred = [&] {
        // Each line's first and last button are as far from the row's edges.
        for (auto* b : buttons) {
            // Started at the opposite extremes, so the first button on the line replaces both.
            qreal left = row->width(), right = 0;
            for (auto* o : buttons)
                if (o->y() == b->y()) {
                    left = std::min(left, o->x());
                    right = std::max(right, o->x() + o->width());
                }
            // One pixel of difference is allowed for rounding. In a row 230 wide, a line from 40
            // to 190 leaves 40 on both sides.
            if (std::abs(left - (row->width() - right)) > 1) return false;
        }
        return true;
    };
    EXPECT_EQ(lines(), 1);
    EXPECT_TRUE(centred());
    EXPECT_EQ(textOf(buttons[0]), QStringLiteral("Licenses"));

    // resize() handles events before it returns, so the lambdas then read the new positions.
    scene.resize(QSize(230, 900));
    EXPECT_GE(lines(), 2);
    EXPECT_TRUE(centred());
    // The row must grow with its lines, or content below would overlap the second one.
    EXPECT_GE(row->height(), 2 * buttons[0]->height());
}

TEST(LicensesPageQml, ListsEveryComponent)
{
    LicensesModel model;
    QmlScene scene("LicensesPage { model: licensesModel }", QSize(600, 2000),
                   {{QStringLiteral("licensesModel"), QVariant::fromValue(&model)}});
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    EXPECT_TRUE(scene.warnings.isEmpty()) << scene.warnings.join(u'\n').toStdString();
    // This counts entries present in the visual tree, not rows of the model. A list view creates
    // delegates just around its visible part, which is where the window's height of 2000 matters.
    EXPECT_EQ(scene.findAll("licenseEntry").size(), static_cast<qsizetype>(licensedComponents().size()));
}

TEST(LicensesPageQml, ALongTextIsLaidOutBlockByBlock)
{
    LicensesModel model;
    // Must stay equal to the index written in the QML body below.
    int qt = 0;
    QmlScene scene("LicenseTextPage { model: licensesModel; index: 0 }", QSize(600, 800),
                   {{QStringLiteral("licensesModel"), QVariant::fromValue(&model)}});
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    EXPECT_TRUE(scene.warnings.isEmpty()) << scene.warnings.join(u'\n').toStdString();
    auto* list = scene.find("licenseBlocks");
    ASSERT_TRUE(list);
    // A view's count is that of its model, so blocks scrolled out of sight are included.
    EXPECT_EQ(list->property("count").toInt(), model.textBlocks(qt).size());
    // Keeps the comparison above from passing with zero on both sides.
    EXPECT_GT(list->property("count").toInt(), 0);
}

} // namespace
} // namespace loomtide::test
