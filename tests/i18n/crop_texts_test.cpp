/*
 * Checks that the crop labels read the catalogue at each call and keep no copy, so one texts
 * object follows every language switch.
 */
#include "i18n/crop_texts.h"
#include "i18n/locale_settings.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace loomtide;

namespace {
class ImmediateCropPartLoader final : public CatalogPartLoader {
public:
    QCoro::Task<> load(AppLocale) override { co_return; }
};
} // namespace

TEST(CropTexts, LabelsFollowTheCurrentCatalogue)
{
    LocaleSettings settings(std::make_unique<ImmediateCropPartLoader>(), [] { return std::vector<DeviceLocale>{}; });
    // The delegate is given a lookup, not a catalogue; the Japanese locale passed to load()
    // therefore has no effect on the English labels below.
    CropTextsDelegate delegate([&settings]() -> TextCatalog& { return settings.catalog(); });
    const auto texts = delegate.load(QLocale(QLocale::Japanese));

    EXPECT_EQ(texts->freeform(), "Free");
    EXPECT_EQ(texts->square(), "Square");
    EXPECT_EQ(texts->original(), "Original");
    EXPECT_EQ(texts->reset(), "Reset");
    // The names cross over: mirroring about the vertical axis swaps left and right.
    EXPECT_EQ(texts->flip(CropTexts::Axis::vertical), "Flip Horizontally");
    EXPECT_EQ(texts->flip(CropTexts::Axis::horizontal), "Flip Vertically");
    EXPECT_EQ(texts->cancel(), "Cancel");
    EXPECT_EQ(texts->done(), "Done");

    // The same object answers in the new language after a switch.
    test::runTask(settings.setLocale(AppLocale::cs));
    EXPECT_EQ(texts->reset(), "Resetovat");
    // Czech words the common reset differently, which proves that the crop label has its own text.
    EXPECT_EQ(settings.catalog().common()->reset(), "Obnovit");
    test::runTask(settings.setLocale(AppLocale::fi));
    EXPECT_EQ(texts->reset(), "Nollaa");
}
