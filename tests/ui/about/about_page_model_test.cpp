/*
 * Checks the about page's model and the licence list behind it, against fixed strings, built-in
 * images, files planted in a temporary folder and the libraries loaded in the test process. The
 * about tests run with a recording opener in place of the process's own, so links are noted and
 * not opened. The licence tests need no fixture; they take a position in licensedComponents() and
 * ask the model for the text at the same index, so both must keep the same order.
 */
#include "ui/kit/url_opener.h"
#include "ui/pages/about/about_page_model.h"
#include "ui/pages/about/licenses_model.h"

#include "run_task.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace loomtide::test {
namespace {

class RecordingOpener : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override
    {
        // Kept in call order, which the link test compares.
        opened << url;
        return false;
    }
    QList<QUrl> opened;
};

class AboutPageModelTest : public ::testing::Test {
protected:
    // setUrlOpener() hands back the opener it replaces; TearDown() puts that one back so later
    // tests in this process do not get the recorder.
    void SetUp() override { previous = setUrlOpener(opener); }
    void TearDown() override { setUrlOpener(previous); }

    // The fixture is built anew for each test, so the recorded list starts empty.
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::shared_ptr<UrlOpener> previous;
};

TEST_F(AboutPageModelTest, IconFollowsThePixelRatio)
{
    AboutPageModel model({});
    // A ratio between two image sizes takes the larger image: 256 × 1.5 = 384 needs the 512 one,
    // and 256 × 2.5 = 640 the 1024 one.
    const std::vector<std::pair<double, const char*>> cases{
        {1.0, "qrc:/assets/img/app_icon-256.png"},
        {1.5, "qrc:/assets/img/app_icon-512.png"},
        {2.0, "qrc:/assets/img/app_icon-512.png"},
        {2.5, "qrc:/assets/img/app_icon-1024.png"},
    };
    for (const auto& [ratio, url] : cases) {
        SCOPED_TRACE(ratio);
        EXPECT_EQ(model.iconForPixelRatio(ratio), QUrl(QString::fromLatin1(url)));
        // Dropping the first three letters turns "qrc:/assets" into ":/assets", the form in which
        // QFile finds built-in resources.
        EXPECT_TRUE(QFile::exists(model.iconForPixelRatio(ratio).toString().mid(3))) << "the image is built in";
    }
}

TEST_F(AboutPageModelTest, VersionMakerAndLinks)
{
    int licensesPushed = 0;
    AboutPageModel model({[&]() -> QCoro::Task<> {
        ++licensesPushed;
        co_return;
    }});
    // Anchored at both ends: "1.2" and "1.2.3-beta" would both fail.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(model.version()).hasMatch())
        << model.version().toStdString();
    EXPECT_EQ(model.makerLine(), QStringLiteral("© %1 Loomtide Team").arg(QDate::currentDate().year()));
    EXPECT_FALSE(model.apple());

    // The outcome of opening is ignored: the recorder refuses every link and nothing else happens.
    model.openWebsite();
    model.openTerms();
    model.openPrivacy();
    // Comparing the whole list checks the order and also that no link was opened twice.
    EXPECT_EQ(opener->opened, (QList<QUrl>{QUrl(QStringLiteral("https://loomtide.example/")),
                                           QUrl(QStringLiteral("https://loomtide.example/terms")),
                                           QUrl(QStringLiteral("https://loomtide.example/privacy"))}));
    EXPECT_EQ(QUrl(QStringLiteral("https://loomtide.example/")).host(), model.websiteLabel());

    model.openLicenses();
    // The callback is a coroutine, so queued resumptions get a chance to run before the count is
    // read.
    drainEvents();
    EXPECT_EQ(licensesPushed, 1);
}

QStringList componentNames(const LicensesModel& model)
{
    QStringList names;
    for (const QVariant& c : model.components())
        names << c.toMap().value(QStringLiteral("name")).toString();
    return names;
}

TEST(LicensesModel, ListsEveryComponentTheAppShipsOrLinks)
{
    LicensesModel model;
    // The bar between names keeps a match from running across two neighbours.
    const QString names = componentNames(model).join(u'|');
    for (const char* expected : {"Qt", "Qt Declarative", "QCoro", "OpenSSL", "Boost", "nlohmann/json", "libuuid",
                                 "Avahi", "ICU", "Material Icons", "Material Design Icons"}) {
        SCOPED_TRACE(expected);
        EXPECT_TRUE(names.contains(QString::fromLatin1(expected)));
    }
    // This covers the whole list, not just the names expected above.
    for (const QVariant& c : model.components())
        EXPECT_FALSE(c.toMap().value(QStringLiteral("license")).toString().isEmpty());
}

// Every shared library of this process's kinds that the app links has its component in the list:
// a new library linked without its licence fails here.
TEST(LicensesModel, EveryLoadedLibraryOfTheAppHasItsComponent)
{
    // Linux lists here the files mapped into the process, which include its loaded shared
    // libraries.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QString loaded = QString::fromLatin1(maps.readAll());
    // The leading slash ties the match to the start of a file name, and stopping at ".so" lets any
    // version suffix follow, as in "libssl.so.3". The second value is how the component's name
    // must begin.
    const std::vector<std::pair<const char*, const char*>> libraries{
        {"/libQt6Core.so", "Qt"},       {"/libQt6Qml.so", "Qt Declarative"}, {"/libQt6Svg.so", "Qt SVG"},
        {"/libQCoro6Core.so", "QCoro"}, {"/libssl.so", "OpenSSL"},           {"/libcrypto.so", "OpenSSL"},
        {"/libuuid.so", "libuuid"},     {"/libdns_sd.so", "Avahi"},          {"/libavahi-client.so", "Avahi"},
        {"/libicuuc.so", "ICU"},
    };
    const QStringList names = componentNames(LicensesModel());
    int found = 0;
    for (const auto& [library, component] : libraries) {
        if (!loaded.contains(QString::fromLatin1(library))) continue;
        ++found;
        SCOPED_TRACE(library);
        EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                                [&](const QString& n) { return n.startsWith(QString::fromLatin1(component)); }));
    }
    // Libraries that are not loaded are skipped above, so without this minimum the test could pass
    // having compared nothing.
    EXPECT_GE(found, 6) << "the test binary links the app's libraries";
}

TEST(LicensesModel, TextComesFromTheCopyrightFileElseTheEmbeddedTextElseTheNotice)
{
    QTemporaryDir docs;
    const auto& all = licensedComponents();
    const auto indexOf = [&](const char* name) {
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].name == QString::fromLatin1(name)) return static_cast<int>(i);
        // The assertions below stop the test on -1, before it is cast to an unsigned index.
        return -1;
    };
    const int openssl = indexOf("OpenSSL");
    const int mdi = indexOf("Material Design Icons");
    ASSERT_GE(openssl, 0);
    ASSERT_GE(mdi, 0);

    LicensesModel empty({}, docs.path());
    EXPECT_EQ(empty.licenseText(openssl), all[static_cast<std::size_t>(openssl)].notice);
    EXPECT_TRUE(empty.licenseText(openssl).contains(QStringLiteral("Apache License 2.0")));
    // The npm font's licence is built in.
    EXPECT_TRUE(empty.licenseText(mdi).contains(QStringLiteral("Pictogrammers Free License")));
    // An index just below or just past the list gives an empty text, not a failure.
    EXPECT_EQ(empty.licenseText(-1), QString());
    EXPECT_EQ(empty.licenseText(static_cast<int>(all.size())), QString());

    ASSERT_TRUE(QDir(docs.path()).mkpath(QStringLiteral("libssl3")));
    QFile file(docs.filePath(QStringLiteral("libssl3/copyright")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two blank lines part the text, while the " ." line is not blank and so must stay inside the
    // second block.
    file.write("Files: *\nLicense: Apache-2.0\n\n\n Apache text\n .\n more\n");
    file.close();
    LicensesModel planted({}, docs.path());
    // The text comes back unchanged, with its blank lines and final newline; textBlocks() drops
    // those but keeps the leading space of " Apache text".
    EXPECT_EQ(planted.licenseText(openssl),
              QStringLiteral("Files: *\nLicense: Apache-2.0\n\n\n Apache text\n .\n more\n"));
    EXPECT_EQ(planted.textBlocks(openssl), (QStringList{QStringLiteral("Files: *\nLicense: Apache-2.0"),
                                                        QStringLiteral(" Apache text\n .\n more")}));

    // A directory where the file should be is not read.
    ASSERT_TRUE(QDir(docs.path()).mkpath(QStringLiteral("libuuid1/copyright")));
    EXPECT_EQ(planted.licenseText(indexOf("libuuid")), all[static_cast<std::size_t>(indexOf("libuuid"))].notice);
}

// On this machine (scripts/install-deps installs the packages) the texts are Debian's files.
TEST(LicensesModel, InstalledCopyrightFilesAreShown)
{
    LicensesModel model;
    const auto& all = licensedComponents();
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name.toStdString());
        const QString text = model.licenseText(static_cast<int>(i));
        EXPECT_FALSE(text.trimmed().isEmpty());
        // Without a package there is no file to compare with, so having some text is enough.
        if (all[i].packages.isEmpty()) continue;
        const QString file = QStringLiteral("/usr/share/doc/") + all[i].packages.first() + QStringLiteral("/copyright");
        if (QFile::exists(file)) {
            // Differing from the notice shows that the fallback was not used. Where the file is
            // not installed, this check is left out.
            EXPECT_NE(text, all[i].notice);
        }
    }
}

TEST(SplitIntoBlocks, BlankLinesSeparateAndLongBlocksAreCut)
{
    // The empty line and the one with just spaces make a single break with no empty block between,
    // and "\r\n" counts as a plain line end.
    EXPECT_EQ(splitIntoBlocks(QStringLiteral("a\nb\n\n  \nc\r\nd\n")),
              (QStringList{QStringLiteral("a\nb"), QStringLiteral("c\nd")}));
    QStringList lines;
    for (int i = 0; i < 130; ++i)
        lines << QString::number(i);
    // 130 lines cut at 60 give blocks of 60, 60 and 10, so the last starts at 120.
    const QStringList blocks = splitIntoBlocks(lines.join(u'\n'), 60);
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[2], QStringLiteral("120\n121\n122\n123\n124\n125\n126\n127\n128\n129"));
    // Empty input gives no blocks, not one empty block.
    EXPECT_TRUE(splitIntoBlocks(QString()).isEmpty());
}

} // namespace
} // namespace loomtide::test
