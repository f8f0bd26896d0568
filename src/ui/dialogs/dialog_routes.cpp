/*
 * Packs each shared dialog's QML file and its properties into a route, and turns the popped result
 * back into a typed answer. The property names are plain strings, so they must match those of the
 * QML file that is opened.
 */
#include "ui/dialogs/dialog_routes.h"

#include "ui/navigation/destinations.h"

namespace loomtide {

DialogRoute confirmDialogRoute(const QString& title, const std::optional<QString>& text)
{
    // A missing text is passed as an empty one, so the dialog cannot tell the two apart.
    return {destinationUrl(Destination::confirmDialog),
            {{QStringLiteral("title"), title}, {QStringLiteral("text"), text.value_or(QString())}}};
}

DialogRoute inputDialogRoute(const QString& title, const QString& value, const std::optional<QString>& hint,
                             bool digitsOnly)
{
    return {destinationUrl(Destination::inputDialog),
            {{QStringLiteral("title"), title},
             {QStringLiteral("value"), value},
             {QStringLiteral("hint"), hint.value_or(QString())},
             {QStringLiteral("digitsOnly"), digitsOnly}}};
}

DialogRoute textEditDialogRoute(const std::optional<QString>& initialText)
{
    return {destinationUrl(Destination::textEditDialog),
            {{QStringLiteral("initialText"), initialText.value_or(QString())}}};
}

DialogRoute messageSheetRoute(const QString& title, const QString& text, const QString& buttonLabel, bool destructive)
{
    return {destinationUrl(Destination::messageSheet),
            {{QStringLiteral("title"), title},
             {QStringLiteral("text"), text},
             {QStringLiteral("buttonLabel"), buttonLabel},
             {QStringLiteral("destructive"), destructive}}};
}

std::optional<bool> answerAsBool(const std::optional<QVariant>& result)
{
    // The stored type must match exactly, with no conversion: the number 1 or the text "true"
    // gives nullopt, not true.
    if (!result || result->typeId() != QMetaType::Bool) return std::nullopt;
    return result->toBool();
}

std::optional<QString> answerAsText(const std::optional<QVariant>& result)
{
    // QVariant could turn the number 5 into "5", but here it gives nullopt.
    if (!result || result->typeId() != QMetaType::QString) return std::nullopt;
    return result->toString();
}

} // namespace loomtide
