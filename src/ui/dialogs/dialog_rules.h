#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace loomtide {

// The rules of the shared dialogs that carry a number or a choice, kept out of QML so they are
// tested on their own.
namespace dialog_rules {

// What the input dialog answers: the text without white space at either end.
QString submittedInput(const QString& text);

// The text edit dialog's field: the window height less the room of the dialog around it
// (title, buttons, margins), never so small that a line does not fit nor taller than 200 px.
inline constexpr int kTextFieldWidth = 400;
inline constexpr int kTextFieldRoom = 340;
inline constexpr int kTextFieldMinimumHeight = 40;
inline constexpr int kTextFieldMaximumHeight = 200;
int textFieldHeight(int windowHeight);

// The address Insert URL places in the field; a reserved example name, so nothing real is named.
QString exampleUrl();

// The second-level domain of an address's host (between its first and its last dot): where a
// selection goes so that typing replaces it. Empty (start -1) when the host has no such part.
struct TextRange {
    int start = -1;
    int length = 0;
};
TextRange secondLevelDomain(const QString& url);

} // namespace dialog_rules

// The rules above for QML, as "DialogRules".
class DialogRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int textFieldWidth READ textFieldWidth CONSTANT)
    Q_PROPERTY(QString exampleUrl READ exampleUrl CONSTANT)
public:
    using QObject::QObject;

    static int textFieldWidth() { return dialog_rules::kTextFieldWidth; }
    static QString exampleUrl() { return dialog_rules::exampleUrl(); }

    Q_INVOKABLE static QString submittedInput(const QString& text) { return dialog_rules::submittedInput(text); }
    Q_INVOKABLE static int textFieldHeight(int windowHeight) { return dialog_rules::textFieldHeight(windowHeight); }
    // {start, end} of the second-level domain, for TextEdit.select().
    Q_INVOKABLE static QVariantMap urlSelection(const QString& url);
};

} // namespace loomtide
