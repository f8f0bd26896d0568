/*
 * Checks the two ends of a dialog's trip through the navigator: the route that opens it and the
 * reading of what it pops. Each route's source is loaded as a component with the route's
 * properties, and the answers are then converted on their own, without a dialog.
 */
#include "dialog_scene.h"
#include "ui/dialogs/dialog_routes.h"

#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;

// Each route opens its file with its properties, as the navigator's route loader does.
TEST(DialogRoutesTest, EachRouteLoadsItsDialogWithItsProperties)
{
    // The empty item is just a host: the dialogs are created in this scene's engine.
    DialogScene scene(R"(Item {})");
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    const DialogRoute routes[] = {
        confirmDialogRoute("Unpair?"),
        confirmDialogRoute("Delete?", QStringLiteral("It cannot be undone.")),
        inputDialogRoute("History depth", "50", std::nullopt, true),
        textEditDialogRoute(QStringLiteral("  as is")),
        textEditDialogRoute(std::nullopt),
        messageSheetRoute("Server Error", "Port in use", "Retry", true),
    };
    for (const DialogRoute& route : routes) {
        QQmlComponent component(&scene.engine, route.source);
        std::unique_ptr<QObject> dialog(component.createWithInitialProperties(route.properties));
        ASSERT_TRUE(dialog) << route.source.toString().toStdString() << component.errorString().toStdString();
        // A property the dialog does not have reads as an invalid QVariant, so a misspelt name in
        // a route fails here.
        for (auto it = route.properties.cbegin(); it != route.properties.cend(); ++it)
            EXPECT_EQ(dialog->property(it.key().toUtf8()), it.value()) << it.key().toStdString();
        EXPECT_GE(dialog->metaObject()->indexOfSignal("popped(QVariant)"), 0);
    }
}

TEST(DialogRoutesTest, ResultsReadAsTheCallersAnswer)
{
    EXPECT_EQ(answerAsBool(QVariant(true)), true);
    EXPECT_EQ(answerAsBool(QVariant(false)), false);
    EXPECT_EQ(answerAsBool(std::nullopt), std::nullopt);
    // A value of another type is no answer: the text "true" is not converted to a bool.
    EXPECT_EQ(answerAsBool(QVariant(QStringLiteral("true"))), std::nullopt);
    EXPECT_EQ(answerAsText(QVariant(QStringLiteral("  kept "))), QStringLiteral("  kept "));
    // An empty text is an answer and stays distinct from nullopt, which stands for none.
    EXPECT_EQ(answerAsText(QVariant(QString())), QString());
    EXPECT_EQ(answerAsText(std::nullopt), std::nullopt);
    EXPECT_EQ(answerAsText(QVariant(true)), std::nullopt);
}
