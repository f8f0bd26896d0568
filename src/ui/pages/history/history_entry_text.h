#pragma once

#include "core/model/clipboard_entry.h"
#include "core/util/share_service.h"

#include <QString>
#include <QTimeZone>
#include <optional>
#include <vector>

namespace loomtide {

class SkeletonDateFormatter;

// A row's info line: "[name • ]↓ • date time" (↓ received, ↑ sent), the date by the skeleton "yMd"
// and the time by "jm" for the language tag, in the given zone.
QString historyEntrySubtitle(const ClipboardEntry& entry, const std::optional<QString>& name,
                             const QString& languageTag, const QTimeZone& zone = QTimeZone::systemTimeZone());
// The same with a formatter that is kept from row to row.
QString historyEntrySubtitle(SkeletonDateFormatter& dates, bool pasted, const QDateTime& timestamp,
                             const std::optional<QString>& name, const QString& languageTag, const QTimeZone& zone);

// The longest text a history row shows, in UTF-16 code units: a row draws at most 4 lines, and a
// text of megabytes would stall the view; copying and sharing use the whole text.
inline constexpr qsizetype kHistoryRowTextLength = 4096;

// What a row shows of an entry's inline text: its first kHistoryRowTextLength code units (a
// character that the cut would split is left out), or "-" without one.
QString historyRowPreview(const std::optional<QString>& text);

// The entry's text: its text file read whole as UTF-8 when it has one, else its inline text. A file
// that is missing, unreadable, not UTF-8 or outside the history folder gives none.
std::optional<QString> readHistoryEntryText(const ClipboardEntry& entry, const QString& historyDir);

// The full path of the entry's image; none without one or when its name leads outside the folder.
std::optional<QString> historyImagePath(const ClipboardEntry& entry, const QString& historyDir);

// What sharing one entry hands over: its image alone when it has one, else its text; none when there
// is neither. Throws Error when the image's name leads outside the history folder.
std::optional<ShareRequest> historyEntryShare(const ClipboardEntry& entry, const QString& historyDir, QRectF origin);

// What sharing a selection hands over, entries in the given order: each image and attached file,
// with the texts joined by "\n" when there are any; else the texts alone; none when there is
// neither. Throws Error when a file's name leads outside the history folder.
std::optional<ShareRequest> historySelectionShare(const std::vector<ClipboardEntry>& entries, const QString& historyDir,
                                                  QRectF origin);

} // namespace loomtide
