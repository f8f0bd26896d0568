// The history as the preferences file keeps it: every change stores only what changed, and the file
// written from the kept pieces is byte for byte the file the whole list written out gives (what
// earlier versions wrote and read).
#include "store_test_support.h"

#include "core/clipboard/clipboard_history_notifier.h"
#include "core/model/clipboard_entry.h"
#include "core/store/app_settings_notifier.h"
#include "core/store/preferences_document.h"

#include <QFile>

using namespace loomtide;
using namespace loomtide::test;

namespace {

QByteArray storedBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file as the whole list written out gives it: the file's other members as they are, the
// history as every entry's JSON text, where the key stands (last when it is new).
QByteArray wholeListWritten(const QByteArray& file, const std::vector<ClipboardEntry>& entries)
{
    Json object = Json::parse(file.begin(), file.end());
    Json list = Json::array();
    for (const ClipboardEntry& entry : entries)
        list.push_back(jsonText(entry.toJson()).toStdString());
    object["history"] = std::move(list);
    return QByteArray::fromStdString(object.dump(2, ' ', false, Json::error_handler_t::replace));
}

ClipboardEntry plainEntry(const QString& id, const QString& text = QStringLiteral("some text"))
{
    ClipboardEntry e;
    e.id = id;
    e.text = text;
    e.timestamp = QDateTime(QDate(2026, 12, 14), QTime(20, 31, 12, 345), Qt::UTC);
    return e;
}

ClipboardEntry everyField(const QString& id)
{
    ClipboardEntry e = plainEntry(id, QStringLiteral("preview of the text"));
    e.html = QStringLiteral("<b>bold</b> & <i>\"quoted\"</i>");
    e.textFile = QStringLiteral("TXT_2026-12-14_20.31.12.txt");
    e.htmlFile = QStringLiteral("HTML_2026-12-14_20.31.12.html");
    e.imageFile = QStringLiteral("IMG_2026-12-14_20.31.12.png");
    e.files = {QStringLiteral("0123abcd/report.pdf"), QStringLiteral("0123abcd/data \"x\".zip")};
    e.fingerprint = QStringLiteral("ab12cd34ef");
    e.alias = QStringLiteral("Phone");
    e.pasted = false;
    return e;
}

// Every character that JSON escapes, several scripts, characters outside the basic plane, a lone
// surrogate, bidi controls and DEL.
ClipboardEntry awkward(const QString& id)
{
    QString text = QStringLiteral("tab\there, line\nbreak\r\n, quote \" backslash \\ slash / ");
    for (char16_t c = 0; c < 0x20; ++c)
        text += QChar(c);
    text += QStringLiteral("\u007f é ü 中文 עברית 😀 \u2028\u2029 \u202e");
    text += QChar(0xD800);
    ClipboardEntry e = plainEntry(id, text);
    e.html = QStringLiteral("<p>\u00a0</p>\\u0041");
    e.alias = QStringLiteral("Kitchen \u202e\"PC\"\u202c ✓");
    e.fingerprint = QStringLiteral("ff00");
    e.pasted = false;
    return e;
}

class PreferencesHistoryTest : public StoreTest {
protected:
    void reopen()
    {
        m_history.reset();
        m_settings.reset();
        m_store.reset();
        m_store = open();
        m_settings = std::make_unique<AppSettingsNotifier>(*m_store);
        m_history = std::make_unique<ClipboardHistoryNotifier>(*m_store, *m_settings);
    }
    void add(ClipboardEntry e) { runTask(m_history->add(std::move(e))); }

    std::unique_ptr<PreferencesStore> m_store;
    std::unique_ptr<AppSettingsNotifier> m_settings;
    std::unique_ptr<ClipboardHistoryNotifier> m_history;
};

TEST_F(PreferencesHistoryTest, TheFileIsTheBytesOfTheWholeListWrittenOut)
{
    struct Row {
        const char* name;
        // Run on a fresh store and history; returns the entries the history must hold after.
        std::function<std::vector<ClipboardEntry>()> steps;
    };
    const std::vector<Row> rows = {
        {"empty",
         [&] {
             runTask(m_history->clear());
             return std::vector<ClipboardEntry>{};
         }},
        {"one entry",
         [&] {
             add(plainEntry(QStringLiteral("one")));
             return std::vector<ClipboardEntry>{plainEntry(QStringLiteral("one"))};
         }},
        {"entries with every field",
         [&] {
             add(everyField(QStringLiteral("a")));
             add(plainEntry(QStringLiteral("b")));
             add(everyField(QStringLiteral("c")));
             return std::vector<ClipboardEntry>{everyField(QStringLiteral("c")), plainEntry(QStringLiteral("b")),
                                                everyField(QStringLiteral("a"))};
         }},
        {"unicode and control characters",
         [&] {
             add(awkward(QStringLiteral("u1")));
             add(plainEntry(QStringLiteral("plain")));
             add(awkward(QStringLiteral("u2")));
             return std::vector<ClipboardEntry>{awkward(QStringLiteral("u2")), plainEntry(QStringLiteral("plain")),
                                                awkward(QStringLiteral("u1"))};
         }},
        {"trimmed at the depth",
         [&] {
             runTask(m_settings->setHistoryDepth(10));
             std::vector<ClipboardEntry> kept;
             for (int i = 0; i < 14; ++i) {
                 const ClipboardEntry e = i % 3 ? plainEntry(QString::number(i)) : everyField(QString::number(i));
                 add(e);
                 kept.insert(kept.begin(), e);
             }
             kept.resize(10);
             return kept;
         }},
        {"an entry removed, and a sender's entries",
         [&] {
             ClipboardEntry peer = plainEntry(QStringLiteral("p1"));
             peer.fingerprint = QStringLiteral("peer");
             ClipboardEntry peer2 = everyField(QStringLiteral("p2"));
             peer2.fingerprint = QStringLiteral("peer");
             for (const ClipboardEntry& e : {plainEntry(QStringLiteral("a")), peer, plainEntry(QStringLiteral("b")),
                                             peer2, plainEntry(QStringLiteral("c"))})
                 add(e);
             runTask(m_history->remove(QStringLiteral("b")));
             runTask(m_history->removeWhere(
                 [](const ClipboardEntry& e) { return e.fingerprint == QStringLiteral("peer"); }));
             return std::vector<ClipboardEntry>{plainEntry(QStringLiteral("c")), plainEntry(QStringLiteral("a"))};
         }},
        {"an entry's file forgotten",
         [&] {
             add(everyField(QStringLiteral("a")));
             add(everyField(QStringLiteral("b")));
             add(plainEntry(QStringLiteral("c")));
             runTask(m_history->forgetFile(QStringLiteral("b"), QStringLiteral("IMG_2026-12-14_20.31.12.png")));
             ClipboardEntry forgotten = everyField(QStringLiteral("b"));
             forgotten.imageFile.reset();
             return std::vector<ClipboardEntry>{plainEntry(QStringLiteral("c")), forgotten,
                                                everyField(QStringLiteral("a"))};
         }},
        {"more pieces than one system call writes",
         [&] {
             runTask(m_settings->setHistoryDepth(1000));
             std::vector<ClipboardEntry> stored;
             for (int i = 0; i < 700; ++i)
                 stored.push_back(plainEntry(QString::number(i), QString(i, QLatin1Char('x'))));
             runTask(m_store->setHistory(stored));
             reopen();
             add(awkward(QStringLiteral("new")));
             stored.insert(stored.begin(), awkward(QStringLiteral("new")));
             return stored;
         }},
        {"a setting changed beside the history",
         [&] {
             add(everyField(QStringLiteral("a")));
             runTask(m_store->setThemeMode(ThemeMode::dark));
             add(awkward(QStringLiteral("b")));
             runTask(m_store->setPort(5123));
             runTask(m_store->setScanIpRange(std::nullopt));
             runTask(m_store->setWindowDimensions(QPointF(1, 2), QSizeF(300, 400.5)));
             return std::vector<ClipboardEntry>{awkward(QStringLiteral("b")), everyField(QStringLiteral("a"))};
         }},
        {"stored by an earlier version, with an element that does not read",
         [&] {
             // The store's own file, with a history written the old way: the whole list at once.
             Json object = Json::parse(storedBytes(prefsPath()).toStdString());
             object["history"] = Json::array({jsonText(everyField(QStringLiteral("old1")).toJson()).toStdString(),
                                              "not an entry", Json::object({{"id", 1}}),
                                              jsonText(awkward(QStringLiteral("old2")).toJson()).toStdString()});
             object["theme_mode"] = "light";
             writePrefs(QByteArray::fromStdString(object.dump(2, ' ', false, Json::error_handler_t::replace)));
             const QByteArray before = storedBytes(prefsPath());
             reopen();
             // A setting beside it keeps every stored element as it was.
             runTask(m_store->setThemeMode(ThemeMode::dark));
             object["theme_mode"] = "dark";
             EXPECT_EQ(storedBytes(prefsPath()),
                       QByteArray::fromStdString(object.dump(2, ' ', false, Json::error_handler_t::replace)));
             EXPECT_NE(storedBytes(prefsPath()), before);
             // A change of the history keeps the entries it holds.
             add(plainEntry(QStringLiteral("new")));
             return std::vector<ClipboardEntry>{plainEntry(QStringLiteral("new")), everyField(QStringLiteral("old1")),
                                                awkward(QStringLiteral("old2"))};
         }},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(prefsPath());
        reopen();
        std::vector<ClipboardEntry> expected = row.steps();
        // A lone surrogate reads back as the replacement character, as before.
        const std::vector<ClipboardEntry> stored = m_store->getHistory();
        ASSERT_EQ(stored.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(stored[i].id, expected[i].id);
            EXPECT_EQ(jsonText(stored[i].toJson()), jsonText(expected[i].toJson()));
        }
        const QByteArray bytes = storedBytes(prefsPath());
        EXPECT_EQ(bytes, wholeListWritten(bytes, expected));
        // And it opens as it was.
        reopen();
        EXPECT_EQ(m_history->state().size(), expected.size());
        EXPECT_EQ(storedBytes(prefsPath()), bytes);
    }
}

// Each entry's stored text is made once: a change writes out only the entry it adds or changes,
// and a setting beside the history leaves its pieces alone.
TEST_F(PreferencesHistoryTest, OnlyTheEntryThatChangesIsWrittenOutAgain)
{
    reopen();
    const auto pieces = [&] { return *m_store->documentForTest().list("history"); };
    for (int i = 0; i < 6; ++i)
        add(everyField(QString::number(i)));
    auto before = pieces();
    ASSERT_EQ(before->size(), 6u);

    add(plainEntry(QStringLiteral("new")));
    auto after = pieces();
    ASSERT_EQ(after->size(), 7u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ((*after)[i + 1].get(), (*before)[i].get()) << i;

    before = after;
    runTask(m_history->remove(QStringLiteral("3")));
    after = pieces();
    ASSERT_EQ(after->size(), 6u);
    const std::vector<std::size_t> keptFrom = {0, 1, 2, 4, 5, 6};
    for (std::size_t i = 0; i < keptFrom.size(); ++i)
        EXPECT_EQ((*after)[i].get(), (*before)[keptFrom[i]].get()) << i;

    before = after;
    runTask(m_history->forgetFile(QStringLiteral("1"), everyField(QStringLiteral("1")).textFile.value()));
    after = pieces();
    ASSERT_EQ(after->size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        if (m_history->state()[i].id == QStringLiteral("1"))
            EXPECT_NE((*after)[i].get(), (*before)[i].get());
        else
            EXPECT_EQ((*after)[i].get(), (*before)[i].get()) << i;
    }

    before = after;
    runTask(m_store->setThemeMode(ThemeMode::light));
    EXPECT_EQ(pieces().get(), before.get());
}

// A store that does not hold what the history holds (written behind its back) is written whole.
TEST_F(PreferencesHistoryTest, AStoreThatHoldsAnotherListIsWrittenWhole)
{
    reopen();
    add(plainEntry(QStringLiteral("a")));
    add(plainEntry(QStringLiteral("b")));
    runTask(m_store->setHistory({plainEntry(QStringLiteral("x"))}));
    add(plainEntry(QStringLiteral("c")));
    const std::vector<ClipboardEntry> expected = {plainEntry(QStringLiteral("c")), plainEntry(QStringLiteral("b")),
                                                  plainEntry(QStringLiteral("a"))};
    const QByteArray bytes = storedBytes(prefsPath());
    EXPECT_EQ(bytes, wholeListWritten(bytes, expected));
}

// Reading a stored entry's text back undoes the writer's escapes without a JSON parser: it gives
// what the parser gives for every text, and declines what the writer never makes.
TEST(PreferencesDocumentTest, AStoredTextReadsBackAsTheParserReadsIt)
{
    std::string everyAscii;
    for (int c = 0; c < 0x80; ++c)
        everyAscii += static_cast<char>(c);
    const std::vector<std::string> texts = {
        "",
        "plain",
        everyAscii,
        "quote \" backslash \\ slash / \\u0041 \\n",
        "\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 \xe2\x80\xa8",
        // Not UTF-8: the writer puts the replacement character in its place.
        "bad \xff\xfe bytes \xc3",
        std::string(100000, '\n') + "end\\",
    };
    for (const std::string& text : texts) {
        const PreferencesDocument::Piece piece = PreferencesDocument::elementPiece(Json(text));
        const std::optional<std::string> read = PreferencesDocument::elementString(*piece);
        ASSERT_TRUE(read) << *piece;
        EXPECT_EQ(*read, Json::parse(*piece).get<std::string>()) << *piece;
    }

    const std::vector<std::string> declined = {
        *PreferencesDocument::elementPiece(Json::object({{"id", "a"}})),
        *PreferencesDocument::elementPiece(Json(5)),
        "",
        "\"",
        "\"unterminated",
        "\"a bare \" quote\"",
        "\"a bare\nline break\"",
        "\"an unknown \\x escape\"",
        "\"a cut \\u00\"",
        "\"a bad \\u00g1 digit\"",
        "\"a trailing backslash \\\"",
        // Valid JSON, but the writer puts such characters as they are.
        "\"\\u00e9\"",
    };
    for (const std::string& piece : declined)
        EXPECT_FALSE(PreferencesDocument::elementString(piece)) << piece;
}

} // namespace
