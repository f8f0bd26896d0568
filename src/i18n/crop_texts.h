#pragma once

#include "i18n/text_catalog.h"

#include <QLocale>
#include <QObject>
#include <functional>
#include <memory>

namespace loomtide {

// The image cropper's labels, read from the current catalogue's crop section at each call, so one
// object follows every language switch.
class CropTexts : public QObject {
    Q_OBJECT
public:
    // The axes the cropper flips along, in its order.
    enum class Axis { horizontal, vertical };
    Q_ENUM(Axis)

    explicit CropTexts(QObject* parent = nullptr);
    explicit CropTexts(std::function<TextCatalog&()> currentCatalog, QObject* parent = nullptr);

    Q_INVOKABLE QString freeform() const;
    Q_INVOKABLE QString square() const;
    Q_INVOKABLE QString original() const;
    Q_INVOKABLE QString reset() const;
    // Flipping along the vertical axis mirrors left and right, so it is "Flip Horizontally".
    Q_INVOKABLE QString flip(loomtide::CropTexts::Axis axis) const;
    Q_INVOKABLE QString cancel() const;
    Q_INVOKABLE QString done() const;

private:
    TextCatalogCropEditor* section() const;

    std::function<TextCatalog&()> m_currentCatalog;
};

// Hands the cropper its labels; the same answer for every locale.
class CropTextsDelegate {
public:
    explicit CropTextsDelegate(std::function<TextCatalog&()> currentCatalog = nullptr);
    // The locale is not used: the labels follow the current catalogue.
    std::unique_ptr<CropTexts> load(const QLocale& locale) const;

private:
    std::function<TextCatalog&()> m_currentCatalog;
};

} // namespace loomtide
