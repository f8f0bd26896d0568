#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace loomtide {

// For the few Qt controls whose label the kit cannot replace (their text item reads markup): text
// from outside goes in as escaped markup, so it shows exactly as written and loads nothing
// ("TextKit" in QML: CheckBox { text: TextKit.escaped(model.alias) }).
class TextKit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The text as markup that reads exactly as the text: tags and entities escaped, line breaks kept.
    Q_INVOKABLE static QString escaped(const QString& text);
    // The text laid out in the interface's direction: a text (a hint, a message) takes its direction
    // from its first strong character, outside any isolate, so "IP[:port] (...)" would read left to
    // right in Arabic. A mark of the interface's direction goes first when the text would say
    // otherwise; other texts come back unchanged.
    Q_INVOKABLE static QString inLayoutDirection(const QString& text, Qt::LayoutDirection direction);
};

} // namespace loomtide
