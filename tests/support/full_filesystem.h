#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace loomtide::test {

// A small tmpfs that can be filled up, mounted in a mount namespace of its own (so nothing shows on
// the machine's own tree) and reached from here through /proc/<holder>/root. Needs root, as the
// suite has in its namespace.
class FullFilesystem {
public:
    // Why no such file system can be made here; empty when it can.
    static QString unavailableReason();

    explicit FullFilesystem(qint64 sizeBytes = 512 * 1024);
    ~FullFilesystem();
    FullFilesystem(const FullFilesystem&) = delete;
    FullFilesystem& operator=(const FullFilesystem&) = delete;

    bool isReady() const { return !m_root.isEmpty(); }
    // The root of the file system, as this process sees it.
    const QString& root() const { return m_root; }
    QString filePath(const QString& name) const { return m_root + QLatin1Char('/') + name; }

    // Takes all the free space but about leaveFree bytes (whole pages) with a file of its own.
    bool fill(qint64 leaveFree = 0);
    // Gives the space back.
    void drain();
    qint64 available() const;

private:
    QTemporaryDir m_mountPoint;
    std::unique_ptr<QProcess> m_holder;
    QString m_root;
};

} // namespace loomtide::test
