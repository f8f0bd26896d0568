#pragma once

#include "core/model/clipboard_state.h"
#include "core/util/async.h"
#include "ui/kit/app_icons.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace loomtide {

class AppSettingsNotifier;
class ClipboardStateNotifier;
class ClipboardTabViewModel;
class ShellBridge;
class SystemClipboard;
class WindowUiServices;

// The clipboard card at the top of the clipboard tab, and its two sheets: what the card shows for
// the clipboard as last read (summary, compact and full preview, the primary button) and the actions
// on it. Every change goes through the clipboard's own operations; whether it is expanded and busy
// is the clipboard tab's state.
class ClipboardCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window makes the clipboard card's model")
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY contentChanged)
    // Shown expanded: only with content, whatever was asked.
    Q_PROPERTY(bool expanded READ expanded NOTIFY expandedChanged)
    // A cropped image is being written to the clipboard.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY contentChanged)
    Q_PROPERTY(bool hasFiles READ hasFiles NOTIFY contentChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY contentChanged)
    Q_PROPERTY(bool hasText READ hasText NOTIFY contentChanged)
    // The text as the previews show it: at most the first 20,480 characters, then "\n...".
    Q_PROPERTY(QString textPreview READ textPreview NOTIFY contentChanged)
    // Changes with every new image, so views decode it again.
    Q_PROPERTY(int imageRevision READ imageRevision NOTIFY contentChanged)
    Q_PROPERTY(int primaryAction READ primaryAction NOTIFY contentChanged)
    Q_PROPERTY(loomtide::AppIcons::Icon primaryIcon READ primaryIcon NOTIFY contentChanged)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY contentChanged)
    Q_PROPERTY(bool cameraOffered READ cameraOffered CONSTANT)
    Q_PROPERTY(bool preserveFormatting READ preserveFormatting NOTIFY optionsChanged)
    Q_PROPERTY(bool saveHistory READ saveHistory NOTIFY optionsChanged)
public:
    // What the primary button does, by the clipboard's content.
    enum PrimaryAction { Add, Edit, Crop, EditUnavailable };
    Q_ENUM(PrimaryAction)
    // What the actions sheet answers with the entry chosen.
    static inline const QString kAddText = QStringLiteral("text");
    static inline const QString kAddImage = QStringLiteral("gallery");
    static inline const QString kAddPhoto = QStringLiteral("camera");

    struct Services {
        // Lets the user crop the clipboard image (the state shown, the card's lifetime); absent:
        // cropping does nothing.
        std::function<QCoro::Task<>(ClipboardState state, ScreenRef card)> cropImage;
        // The desktop's file dialog for one image: its path, or none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>()> pickImageFile;
    };
    struct Dependencies {
        ClipboardStateNotifier& clipboard;
        SystemClipboard& systemClipboard;
        AppSettingsNotifier& settings;
        WindowUiServices& ui;
        ShellBridge& shell;
        // The tab that shows the card, which keeps its expanded and busy flags; without one the card
        // never expands and is never busy.
        ClipboardTabViewModel* tab = nullptr;
    };

    ClipboardCardModel(Dependencies dependencies, Services services, QObject* parent = nullptr);
    ~ClipboardCardModel() override;

    const ClipboardState& clipboard() const;
    bool hasContent() const { return clipboard().hasContent(); }
    bool expanded() const;
    bool busy() const;
    QString summary() const;
    bool hasFiles() const { return !clipboard().files.isEmpty(); }
    bool hasImage() const { return clipboard().image.has_value(); }
    bool hasText() const { return clipboard().text.has_value(); }
    QString textPreview() const { return clipboard().textPreview().value_or(QString()); }
    // The image as it is on the clipboard; empty without one.
    QByteArray imageBytes() const { return clipboard().image.value_or(QByteArray()); }
    int imageRevision() const { return m_imageRevision; }
    PrimaryAction primaryAction() const;
    Icon primaryIcon() const;
    bool primaryEnabled() const;
    bool cameraOffered() const;
    bool preserveFormatting() const;
    bool saveHistory() const;

    Q_INVOKABLE void setExpanded(bool expanded);
    // The primary button: add, edit or crop by the content.
    Q_INVOKABLE void primary();
    Q_INVOKABLE void editText();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void crop();
    Q_INVOKABLE void openActionsSheet();
    Q_INVOKABLE void openOptionsSheet();
    Q_INVOKABLE void setPreserveFormatting(bool on);
    Q_INVOKABLE void setSaveHistory(bool on);

    // The awaitable forms of the actions above.
    QCoro::Task<> runEditText();
    QCoro::Task<> runClear();
    QCoro::Task<> runCrop();
    QCoro::Task<> runActionsSheet();
    QCoro::Task<> runOptionsSheet();
    // The actions sheet's entries, run once it has closed.
    QCoro::Task<> runAddText();
    QCoro::Task<> runAddImage();

signals:
    void contentChanged();
    void expandedChanged();
    void busyChanged();
    void optionsChanged();

private:
    void clipboardChanged();
    void tabExpandedChanged();
    QCoro::Task<> pickImageToClipboard();

    Dependencies m_deps;
    Services m_services;
    // What expanded() last announced.
    bool m_lastExpanded = false;
    std::optional<QByteArray> m_lastImage;
    int m_imageRevision = 0;
    // Last, so it ends first: actions still waiting stop at their next check.
    Lifetime m_lifetime;
};

} // namespace loomtide
