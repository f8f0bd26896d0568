/*
 * Swaps the shared URL opener for one that records what it gets, then checks which links
 * Links::open lets through. The previous opener is put back after each test, so nothing leaks into
 * later ones.
 */
#include "ui/kit/url_opener.h"

#include <gtest/gtest.h>

using namespace loomtide;

namespace {

class RecordingUrlOpener : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

class LinksTest : public ::testing::Test {
protected:
    // setUrlOpener hands back the opener it replaces, which TearDown needs to restore it.
    void SetUp() override { previous = setUrlOpener(recorder); }
    void TearDown() override { setUrlOpener(previous); }

    std::shared_ptr<RecordingUrlOpener> recorder = std::make_shared<RecordingUrlOpener>();
    std::shared_ptr<UrlOpener> previous;
};

} // namespace

TEST_F(LinksTest, WebAndMailLinksReachTheOpener)
{
    for (const char* link : {"https://example.org/help", "http://example.org", "mailto:help@example.org"})
        EXPECT_TRUE(Links::open(QUrl(QString::fromLatin1(link)))) << link;
    ASSERT_EQ(recorder->opened.size(), 3);
    EXPECT_EQ(recorder->opened.first(), QUrl(QStringLiteral("https://example.org/help")));
}

TEST_F(LinksTest, OtherSchemesAreRefusedBeforeTheOpener)
{
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org", "smb://host/share",
                             "x-custom:run", "https://", "mailto:", "relative/path", ""})
        EXPECT_FALSE(Links::open(QUrl(QString::fromLatin1(link)))) << link;
    EXPECT_TRUE(recorder->opened.isEmpty());
}
