#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace loomtide {

// A dialog's one answer. The first give() pops the dialog; later ones (Enter pressed again while
// the dialog closes, a click after Enter) are ignored, so a dialog never answers twice.
class DialogAnswer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool given READ given NOTIFY givenChanged)
public:
    using QObject::QObject;

    bool given() const { return m_given; }

    // An undefined result is "nothing". True when this was the answer.
    Q_INVOKABLE bool give(const QVariant& result = QVariant());

signals:
    // The dialog's route pops with this result.
    void popped(const QVariant& result);
    void givenChanged();

private:
    bool m_given = false;
};

} // namespace loomtide
