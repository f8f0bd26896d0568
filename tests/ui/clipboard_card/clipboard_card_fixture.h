#pragma once

#include "../window_fixture.h"
#include "core/clipboard/clipboard_access.h"
#include "core/clipboard/clipboard_state_notifier.h"
#include "ui/pages/clipboard/clipboard_card_image.h"
#include "ui/pages/clipboard/clipboard_card_model.h"

#include <QBuffer>
#include <QImage>
#include <QQmlProperty>
#include <QSignalSpy>

namespace loomtide::test {

// The clipboard card's model over the real window and container; the desktop's file dialog and the
// cropper are fakes that record what they were asked.
class ClipboardCardTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        model = makeModel(true);
    }

    void TearDown() override
    {
        model.reset();
        WindowTest::TearDown();
    }

    std::unique_ptr<ClipboardCardModel> makeModel(bool withCrop)
    {
        ClipboardCardModel::Services services;
        if (withCrop) {
            services.cropImage = [this](ClipboardState state, ScreenRef) -> QCoro::Task<> {
                cropped.push_back(std::move(state));
                co_return;
            };
        }
        services.pickImageFile = [this]() -> QCoro::Task<std::optional<QString>> {
            ++pickerOpened;
            co_return pickedFile;
        };
        return std::make_unique<ClipboardCardModel>(
            ClipboardCardModel::Dependencies{container->clipboardState(), container->systemClipboard(),
                                             container->settings(), *ui, container->shellBridge(),
                                             mainWindow->clipboardTab()},
            std::move(services));
    }

    // Another program puts this on the clipboard, and the card reads it.
    void setClipboard(ClipboardContent content)
    {
        clipboard.setContent(std::move(content));
        runTask(container->clipboardState().refreshClipboard());
    }

    static QByteArray png(QSize size = QSize(40, 30), QColor colour = Qt::red)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // The bytes of a format on the clipboard, or none.
    std::optional<QByteArray> clipboardFormat(const QString& mime) const
    {
        for (const auto& [type, bytes] : clipboard.content().formats)
            if (type == mime) return bytes.bytes();
        return std::nullopt;
    }

    bool routeOpen(const QString& name)
    {
        return waitUntil([&] { return navigator().routeNames().contains(name); }) && settled();
    }

    // The sheet is laid out and has slid fully up into the window.
    bool sheetOpen(const QString& name)
    {
        if (!routeOpen(name)) return false;
        return waitUntil([&] {
            // The newest sheet: a closed one lingers until it is destroyed.
            const QList<QQuickItem*> cards = window()->findChildren<QQuickItem*>(QStringLiteral("sheetCard"));
            if (cards.isEmpty()) return false;
            const QQuickItem* card = cards.last();
            const QRectF inScene = card->mapRectToScene(card->boundingRect());
            return card->isVisible() && card->height() > 0 && qAbs(inScene.bottom() - window()->height()) < 0.5;
        });
    }

    std::unique_ptr<ClipboardCardModel> model;
    std::vector<ClipboardState> cropped;
    std::optional<QString> pickedFile;
    int pickerOpened = 0;
};

} // namespace loomtide::test
