/*
 * Checks a test double for the UI services: dialogs take their answers from scripted lists, calls
 * are recorded by name with their arguments as text, and the navigator context can be made to go
 * away after a number of calls.
 */
#include "core/util/recording_ui_services.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace loomtide;
using test::runTask;

TEST(RecordingUiServices, AnswersFromScriptAndRecords)
{
    RecordingUiServices ui;
    ui.confirmAnswers = {true, false, std::nullopt};
    ui.textEditAnswers = {QString("edited")};
    ui.messageSheetAnswers = {true};

    EXPECT_EQ(runTask(ui.showConfirmDialog("Cancel paste?")), std::optional<bool>(true));
    EXPECT_EQ(runTask(ui.showConfirmDialog("Cancel copy?")), std::optional<bool>(false));
    EXPECT_EQ(runTask(ui.showConfirmDialog("x")), std::nullopt);
    // The three scripted answers are used up by now, so this fourth call gets nullopt instead of
    // failing.
    EXPECT_EQ(runTask(ui.showConfirmDialog("empty script")), std::nullopt);
    EXPECT_EQ(runTask(ui.showTextEditDialog(QString("a"))), std::optional<QString>("edited"));
    EXPECT_EQ(runTask(ui.showMessageSheet("Pair with B?", "t", "Pair", false)), std::optional<bool>(true));
    ui.showErrorSnackBar("Failed", SnackBarAction{"Retry", [] {}});
    ui.showInfoSnackBar("Done");

    ASSERT_EQ(ui.callsNamed("showConfirmDialog").size(), 4u);
    // The call passed one argument, yet two are recorded: the omitted one gets a placeholder text.
    EXPECT_EQ(ui.callsNamed("showConfirmDialog")[0].args, QStringList({"Cancel paste?", "<none>"}));
    EXPECT_EQ(ui.callsNamed("showErrorSnackBar")[0].args, QStringList({"Failed", "Retry"}));
    EXPECT_EQ(ui.calls().back(), (RecordingUiServices::Call{"showInfoSnackBar", {"Done"}}));
    ASSERT_TRUE(ui.lastErrorAction);
    EXPECT_EQ(ui.lastErrorAction->label, "Retry");
}

TEST(RecordingUiServices, UnmountsAfterNCalls)
{
    RecordingUiServices ui;
    auto context = ui.navigatorContext();
    ASSERT_TRUE(context);
    // The context obtained above follows the unmounting: it is still shown after one call and gone
    // after the second.
    ui.unmountAfterCalls = 2;
    ui.showInfoSnackBar("one");
    EXPECT_TRUE(context->isShown());
    ui.showInfoSnackBar("two");
    EXPECT_FALSE(context->isShown());
    ui.hasNavigator = false;
    EXPECT_FALSE(ui.navigatorContext());
}
