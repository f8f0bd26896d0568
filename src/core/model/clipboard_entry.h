#pragma once

#include "core/model/json_codec.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace loomtide {

// One entry of the clipboard history; file paths are relative to the history directory.
struct ClipboardEntry {
    QString id;
    std::optional<QString> text;
    std::optional<QString> html;
    std::optional<QString> textFile;
    std::optional<QString> htmlFile;
    std::optional<QString> imageFile;
    // Further received files.
    QStringList files;
    QDateTime timestamp;
    // The peer's fingerprint and name.
    std::optional<QString> fingerprint;
    std::optional<QString> alias;
    // True for content this device sent, false for content it received.
    bool pasted = true;

    // No text, text file, image or files; HTML alone counts as empty.
    bool isEmpty() const;

    static ClipboardEntry fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const ClipboardEntry&) const = default;
};

QString toString(const ClipboardEntry& entry);

} // namespace loomtide
