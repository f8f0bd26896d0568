/*
 * Supplies the cropper's labels from a catalogue function that is asked at each call. orCurrent
 * settles that function at construction, so section() can call it unchecked, and each label goes
 * through section(). The delegate passes its own function on to the label objects it makes.
 */
#include "i18n/crop_texts.h"

#include "i18n/locale_settings.h"

namespace loomtide {

namespace {
std::function<TextCatalog&()> orCurrent(std::function<TextCatalog&()> currentCatalog)
{
    if (currentCatalog) return currentCatalog;
    return []() -> TextCatalog& { return catalog(); };
}
} // namespace

// nullptr becomes an empty function, which orCurrent replaces with the process-wide catalogue.
CropTexts::CropTexts(QObject* parent) : CropTexts(nullptr, parent)
{}

CropTexts::CropTexts(std::function<TextCatalog&()> currentCatalog, QObject* parent)
    : QObject(parent), m_currentCatalog(orCurrent(std::move(currentCatalog)))
{}

TextCatalogCropEditor* CropTexts::section() const
{
    return m_currentCatalog().cropEditor();
}

QString CropTexts::freeform() const
{
    return section()->free();
}

QString CropTexts::square() const
{
    return section()->square();
}

QString CropTexts::original() const
{
    return section()->original();
}

QString CropTexts::reset() const
{
    return section()->reset();
}

QString CropTexts::flip(Axis axis) const
{
    return axis == Axis::horizontal ? section()->flipVertically() : section()->flipHorizontally();
}

QString CropTexts::cancel() const
{
    return section()->cancel();
}

QString CropTexts::done() const
{
    return section()->done();
}

CropTextsDelegate::CropTextsDelegate(std::function<TextCatalog&()> currentCatalog)
    : m_currentCatalog(orCurrent(std::move(currentCatalog)))
{}

std::unique_ptr<CropTexts> CropTextsDelegate::load(const QLocale& /*locale*/) const
{
    // The object gets its own copy of the function, so it may outlive the delegate; having no
    // parent, it belongs to the caller.
    return std::make_unique<CropTexts>(m_currentCatalog);
}

} // namespace loomtide
