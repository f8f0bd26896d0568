/*
 * Gives each store test a temporary data folder and the means to write, read and open the
 * preferences there. SetUp redirects XDG_DATA_HOME, and everything that asks for the data folder
 * afterwards lands in the temporary one, so no path may be used before it has run. The store is
 * opened with a fake locale applier and a fake identity source, whose recorded calls the tests
 * inspect.
 */
#pragma once

#include "core/security/security_context.h"
#include "core/store/locale_applier.h"
#include "core/store/preferences_store.h"
#include "core/util/error.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace loomtide::test {

using Json = nlohmann::ordered_json;

// Records the locale calls the store makes.
class FakeLocaleApplier : public LocaleApplier {
public:
    void followDeviceLocale() override { calls << QStringLiteral("follow"); }
    void setLocaleFromTag(const QString& tag) override { calls << QStringLiteral("tag:") + tag; }
    void setLocale(std::optional<AppLocale> locale) override
    {
        // A missing locale is recorded as "locale:null", which keeps it apart from "follow".
        calls << QStringLiteral("locale:") + (locale ? localeTag(*locale) : QStringLiteral("null"));
    }
    QStringList calls;
};

// One identity for all store tests: key generation is slow and not what these tests look at.
inline const StoredSecurityContext& testIdentity()
{
    // Created on the first call and then shared, which also makes it usable while globals of other
    // files are being initialized.
    static const StoredSecurityContext context = createSecurityContext();
    return context;
}

// A data folder of the test's own, reached the way the program reaches it.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_previousHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_previousHome); }

    QString folder() const { return dataFolder(); }
    QString prefsPath() const { return folder() + QStringLiteral("/preferences.json"); }

    // A failed assertion here ends only this helper, not the calling test. The file is closed on
    // return, so a store opened next sees all bytes.
    void writePrefs(const QByteArray& bytes) const
    {
        QDir().mkpath(folder());
        QFile file(prefsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void writePrefs(const Json& object) const { writePrefs(QByteArray::fromStdString(object.dump())); }
    Json readPrefs() const
    {
        QFile file(prefsPath());
        if (!file.open(QIODevice::ReadOnly)) return Json();
        const QByteArray bytes = file.readAll();
        // Invalid text gives a discarded value instead of an exception, so the caller's comparison
        // fails with a message.
        return Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    }
    // Keys every opened store has, so a test can look at the rest alone.
    static Json openedBase()
    {
        return Json{{"version", 3},
                    {"key", testIdentity().privateKey.toStdString()},
                    {"cert", testIdentity().certificate.toStdString()},
                    {"fingerprint", testIdentity().certificateHash.toStdString()},
                    {"alias", "Desk"}};
    }

    std::unique_ptr<PreferencesStore> open(QString computerName = QStringLiteral("test-host"))
    {
        PreferencesStore::OpenOptions options;
        options.computerName = [computerName] { return computerName; };
        // Counts each request for a new identity. A test that sets m_nextContext can tell the new
        // one from the shared one.
        options.createContext = [this] {
            ++m_contextsCreated;
            return m_nextContext ? *m_nextContext : testIdentity();
        };
        return runTask(PreferencesStore::open(m_locale, options));
    }

    static int mode(const QString& path)
    {
        // The mask drops the file type, so 0100600 becomes 0600. A failed call gives -1, which
        // equals no mode.
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
        return static_cast<int>(st.st_mode & 0777);
    }

    QTemporaryDir m_home;
    QByteArray m_previousHome;
    FakeLocaleApplier m_locale;
    int m_contextsCreated = 0;
    std::optional<StoredSecurityContext> m_nextContext;
};

} // namespace loomtide::test
