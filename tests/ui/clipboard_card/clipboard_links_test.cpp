/*
 * Checks how links are found in plain clipboard text and how that text is turned into rich text.
 * findTextLinks reports where each link stands and where it leads; linkedRichText escapes the text
 * and wraps those places in anchors. Both matter because clipboard text can hold anything,
 * including markup and addresses with other schemes.
 */
#include "ui/pages/clipboard/clipboard_links.h"

#include <gtest/gtest.h>

namespace loomtide {
namespace {

struct LinkCase {
    const char* text;
    // Each link as written, then where it leads; empty when nothing is a link.
    std::vector<std::pair<QString, QString>> links;
};

// Cuts each link out of the text by its start and length, so a wrong offset shows up as wrong
// text. Positions count QString characters, not UTF-8 bytes: the case starting with "Ünïcode"
// would come out shifted otherwise.
std::vector<std::pair<QString, QString>> linksOf(const QString& text)
{
    std::vector<std::pair<QString, QString>> out;
    for (const TextLink& link : findTextLinks(text))
        out.emplace_back(text.mid(link.start, link.length), link.target.toString());
    return out;
}

TEST(ClipboardLinksTest, OnlyWebAndMailAddressesBecomeLinks)
{
    const LinkCase cases[] = {
        {"http://a.b", {{"http://a.b", "http://a.b"}}},
        {"https://x.y/p?q=1", {{"https://x.y/p?q=1", "https://x.y/p?q=1"}}},
        {"www.x.y", {{"www.x.y", "https://www.x.y"}}},
        {"WWW.Example.com/path", {{"WWW.Example.com/path", "https://www.example.com/path"}}},
        {"a@b.c", {{"a@b.c", "mailto:a@b.c"}}},
        {"mail a@b.cd now", {{"a@b.cd", "mailto:a@b.cd"}}},
        {"see https://x.y.", {{"https://x.y", "https://x.y"}}},
        {"see https://x.y/a.b...", {{"https://x.y/a.b", "https://x.y/a.b"}}},
        {"first https://a.b, then https://c.d!", {{"https://a.b", "https://a.b"}, {"https://c.d", "https://c.d"}}},
        {"javascript:alert(1)", {}},
        {"file:///etc/passwd", {}},
        {"ftp://x.y/file", {}},
        {"data:text/html,<script>x</script>", {}},
        {"http://", {}},
        {"(see https://x.y/p)", {{"https://x.y/p", "https://x.y/p"}}},
        {"https://en.example.org/wiki/Foo_(bar)",
         {{"https://en.example.org/wiki/Foo_(bar)", "https://en.example.org/wiki/Foo_(bar)"}}},
        {"<https://x.y/a>", {{"https://x.y/a", "https://x.y/a"}}},
        {"\"https://x.y/q\"", {{"https://x.y/q", "https://x.y/q"}}},
        {"two\nlines www.a.bc\tthen", {{"www.a.bc", "https://www.a.bc"}}},
        {"Ünïcode before https://x.y/ä", {{"https://x.y/ä", "https://x.y/ä"}}},
    };
    for (const LinkCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(linksOf(text), c.links) << c.text;
    }
}

TEST(ClipboardLinksTest, RichTextEscapesEverythingAndMarksUpOnlyTheLinks)
{
    // The sentence's final dot is not part of the address, so it must follow the closing anchor
    // tag. The ampersand in the query is escaped both in the href and in the shown text.
    const QString html =
        linkedRichText(QStringLiteral("<b>x</b> & <img src=\"http://evil/p.png\"> at https://x.y/?a=1&b=2."),
                       QColor(0x12, 0x34, 0x56));
    // The tags of the text show as written: nothing of it is markup.
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; &lt;img src=&quot;")));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<img")));
    // An address ends at a quote: the one in the written attribute is a link too, and stays text.
    EXPECT_EQ(html.count(QStringLiteral("<a ")), 2);
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"https://x.y/?a=1&amp;b=2\" style=\"color:#123456;"
                                             "text-decoration:underline\">https://x.y/?a=1&amp;b=2</a>.")));
    // Blanks and line breaks are kept as written.
    EXPECT_TRUE(linkedRichText(QStringLiteral("a  b\nc"), Qt::blue)
                    .startsWith(QStringLiteral("<span style=\"white-space:pre-wrap\">a  b\nc")));
}

} // namespace
} // namespace loomtide
