/*
 * Builds the two models behind the about and licences pages and gives them callbacks that push
 * pages on the navigator. The callbacks keep a plain pointer to the navigator, so it must outlive
 * the models.
 */
#include "ui/pages/about/about_wiring.h"

#include "ui/navigation/navigator.h"
#include "ui/pages/about/about_page_model.h"
#include "ui/pages/about/licenses_model.h"

namespace loomtide {

AboutModels makeAboutModels(Navigator& navigator)
{
    AboutModels models;
    Navigator* pages = &navigator;
    // The text page shows the licences model's own texts: it is known once made.
    auto licenses = std::make_shared<LicensesModel*>(nullptr);
    LicensesModel::Services licenseServices;
    licenseServices.pushText = [pages, licenses](int index) -> QCoro::Task<> {
        // The holder is read when the callback runs, by which time it has been filled; copying the
        // pointer at capture would have kept null.
        const QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue(*licenses)},
                                     {QStringLiteral("index"), index}};
        const Navigator::Result closed = co_await pages->pushPage(Destination::licenseTextPage, properties);
        Q_UNUSED(closed);
    };
    models.licenses = std::make_unique<LicensesModel>(std::move(licenseServices));
    *licenses = models.licenses.get();

    AboutPageModel::Services aboutServices;
    aboutServices.pushLicenses = [pages, licenses]() -> QCoro::Task<> {
        const QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue(*licenses)}};
        const Navigator::Result closed = co_await pages->pushPage(Destination::licensesPage, properties);
        Q_UNUSED(closed);
    };
    models.about = std::make_unique<AboutPageModel>(std::move(aboutServices));
    // Moving the struct moves only the owning pointers, so the model address in the holder stays
    // valid.
    return models;
}

} // namespace loomtide
