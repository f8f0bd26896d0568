#include "core/util/text_form.h"

#include <gtest/gtest.h>

namespace loomtide {
namespace {

TEST(TextFormTest, Utf8LengthMatchesEncodedSize)
{
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    const std::vector<QString> cases = {
        QString(),
        QStringLiteral("plain ascii"),
        QString(QChar(0x7F)) + QChar(0x80) + QChar(0x7FF) + QChar(0x800) + QChar(0xFFFF),
        QStringLiteral("Grüße, 日本語, עברית"),
        QString(high) + low,             // a pair: four bytes
        QString(high),                   // lone high at the end
        QString(low) + u'a',             // lone low
        QString(high) + u'a' + low,      // split pair
        QString(high) + high + low,      // high before a pair
        QString(low) + high + low + low, // pair between lone lows
        QString(QChar(0)) + QChar(0xFEFF) + QChar(0xFFFD),
    };
    // Every UTF-16 unit, forwards and backwards, so that pairs form and break everywhere.
    QString every;
    for (char32_t u = 0; u <= 0xFFFF; ++u)
        every += QChar(static_cast<char16_t>(u));
    QString backwards;
    for (qsizetype i = every.size() - 1; i >= 0; --i)
        backwards += every.at(i);
    const std::vector<QString> all = {every, backwards, every + backwards, (every + backwards).mid(5, 70001)};
    for (const QString& text : all)
        EXPECT_EQ(utf8Length(text), text.toUtf8().size());
    for (const QString& text : cases)
        EXPECT_EQ(utf8Length(text), text.toUtf8().size()) << text.toStdString();
}

} // namespace
} // namespace loomtide
