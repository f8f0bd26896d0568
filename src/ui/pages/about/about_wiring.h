#pragma once

#include <memory>

namespace loomtide {

class AboutPageModel;
class LicensesModel;
class Navigator;

// About, as a tab and as a page of its own: "Licenses" pushes the licences page, a component there
// pushes its licence text.
struct AboutModels {
    std::unique_ptr<LicensesModel> licenses;
    std::unique_ptr<AboutPageModel> about;
};

AboutModels makeAboutModels(Navigator& navigator);

} // namespace loomtide
