#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace loomtide {

// What the window's navigator opens for each shared dialog or sheet (the file and its
// properties), and how a route's result reads as the caller's answer.
struct DialogRoute {
    QUrl source;
    QVariantMap properties;
};

DialogRoute confirmDialogRoute(const QString& title, const std::optional<QString>& text = std::nullopt);
DialogRoute inputDialogRoute(const QString& title, const QString& value,
                             const std::optional<QString>& hint = std::nullopt, bool digitsOnly = false);
DialogRoute textEditDialogRoute(const std::optional<QString>& initialText);
DialogRoute messageSheetRoute(const QString& title, const QString& text, const QString& buttonLabel, bool destructive);

// A yes/no answer: present only when the dialog popped a boolean.
std::optional<bool> answerAsBool(const std::optional<QVariant>& result);
// A text answer: present only when the dialog popped a text (an empty text included).
std::optional<QString> answerAsText(const std::optional<QVariant>& result);

} // namespace loomtide
