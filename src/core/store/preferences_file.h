#pragma once

#include "core/store/preferences_document.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include <functional>

namespace loomtide {

// The one JSON file that holds the preferences. It carries the private key and pairing tokens, so
// it is written atomically with owner-only permissions, and it is never deleted: a file that is not
// a JSON object is moved aside before a fresh one starts.
class PreferencesFile {
public:
    explicit PreferencesFile(QString path) : m_path(std::move(path)) {}

    const QString& path() const { return m_path; }

    // The stored object; an empty one when there is no file yet. A file that is not a JSON object
    // (or nests deeper than parseJson reads) is renamed to "<name>.<timestamp>" with a WARNING and
    // an empty object is returned. Throws Error, leaving the file untouched, when it cannot be read
    // or moved aside.
    nlohmann::ordered_json load();

    // Replaces the file with the document's text, atomically, mode 0600. Throws Error on failure;
    // the previous file is then intact.
    void save(const PreferencesDocument& document);

    // Copies the current file to "<name>.<timestamp>.bak" (mode 0600) and returns that path;
    // nothing to copy gives an empty path. Throws Error on failure.
    QString copyAside();

    // Writes bytes to a path atomically with mode 0600, creating a missing folder with mode 0700.
    static void writeAtomically(const QString& path, const QByteArray& bytes,
                                const std::function<void()>& beforeCommit = {});
    static void writeAtomically(const QString& path, const std::vector<QByteArrayView>& parts,
                                const std::function<void()>& beforeCommit = {});

    // Called after the bytes are written and before the new file replaces the old one; a throw
    // there stands for a crash mid-write.
    void setBeforeCommitForTest(std::function<void()> hook) { m_beforeCommit = std::move(hook); }

private:
    QString freeSidePath(const QString& suffix) const;

    QString m_path;
    std::function<void()> m_beforeCommit;
};

} // namespace loomtide
