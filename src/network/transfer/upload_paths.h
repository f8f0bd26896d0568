#pragma once

#include <QSet>
#include <QString>

namespace loomtide {

// Turns a name a peer announced into a relative path that stays inside the folder it is joined to:
// no empty, "." or ".." piece, no drive or root. "file" when nothing is left.
QString safeRelativePath(const QString& name);

// One piece of a path that every desktop file system accepts: at most 255 bytes of UTF-8, showing
// no other extension than it has, never in the form of a temporary upload.
QString sanitizePathSegment(const QString& segment);

// "photo-3.PNG", 2 -> "photo-2.png"; "notes", 5 -> "notes-5".
QString numberedFileName(const QString& name, int n);

// The first free path for desiredName under directory (creating its sub-folders), skipping paths in
// reserved: name, name-2, name-3 and so on, each cut to fit.
QString uniqueDestinationPath(const QString& desiredName, const QString& directory, const QSet<QString>& reserved);

// A path for name (made safe, its sub-folders created) under directory that no file or link takes:
// name, name-2, name-3 and so on. The sender's own history files.
QString uniqueFilePath(const QString& name, const QString& directory);

// A hidden file beside destination that only this upload writes to.
QString temporaryUploadPath(const QString& destination, const QString& sessionId);

// Moves a saved upload to its destination, never replacing a file that is there.
void moveIntoPlace(const QString& destination, const QString& temporaryPath);

// Deletes the file when it exists; every failure is ignored.
void deleteIfExists(const QString& path);

// Whether a file name has the form temporaryUploadPath gives.
bool isTemporaryUploadName(const QString& fileName);

// Deletes every temporary upload file under directory and its sub-folders; gives how many.
int deleteLeftoverUploads(const QString& directory);

// message with the paths under directory written relative to it, for a peer that has no business
// knowing where (or whose) the folder is.
QString relativeToDirectory(const QString& message, const QString& directory);

} // namespace loomtide
