/*
 * Drives two node processes in separate network namespaces through pairing, using nothing but
 * their stdin commands, their output lines and curl. The flow is strictly ordered: ready lines
 * give the fingerprints and B's port, the approved pairing gives both favourites, and the id pair
 * in those favourites becomes the token for the scripted paste. Waiting for a line discards the
 * unmatched lines before it, so the waits on one node must follow the order in which that node
 * prints.
 */
#include "node_process.h"
#include "require_test_hosts.h"

#include <gtest/gtest.h>

using namespace loomtide::e2e;

namespace {

// The favourite lines of a node, by fingerprint.
std::map<QString, QString> favoritesOf(Node& node)
{
    // The reply is read up to its end marker; a time-out returns what was collected so far. A
    // fingerprint listed twice keeps its later line.
    std::map<QString, QString> out;
    node.process.send("favorites");
    for (;;) {
        const QString line = node.process.waitForLine(QRegularExpression("^favorite(s end| )"));
        if (line.isEmpty() || line == "favorites end") break;
        out[fieldOf(line, "fingerprint")] = line;
    }
    return out;
}

} // namespace

// A pairs with B (B approves), a second request is declined, and a paste sent from A's host with
// the token B issued puts text into B's clipboard and history.
TEST(PairingE2e, ApprovedPairingDeclinedPairingAndAScriptedPaste)
{
    REQUIRE_TEST_HOSTS();
    // Declared before the nodes, so it is destroyed after them and the namespaces outlive both.
    TestHosts hosts;
    Node a(hosts, 1, QStringList{QStringLiteral("--alias"), QStringLiteral("Node A")} + kQuietDiscovery);
    Node b(hosts, 2, QStringList{QStringLiteral("--alias"), QStringLiteral("Node B")} + kQuietDiscovery);
    const QString readyA = a.ready();
    const QString readyB = b.ready();
    // Both ready lines must be good before any field is taken from them, as every later step
    // depends on the fingerprints and the port.
    ASSERT_TRUE(readyA.startsWith("ready ")) << allLines(a).toStdString();
    ASSERT_TRUE(readyB.startsWith("ready ")) << allLines(b).toStdString();
    const QString fingerprintA = fieldOf(readyA, "fingerprint");
    const QString fingerprintB = fieldOf(readyB, "fingerprint");
    const QString portB = fieldOf(readyB, "port");

    a.process.send("pair 192.168.77.2 " + portB);
    // B's request line has to be seen before approve is sent, since the command answers a pending
    // request.
    const QString request = b.process.waitForLine(QRegularExpression("^pairing-request "));
    ASSERT_FALSE(request.isEmpty()) << allLines(a).toStdString() << "\n---\n" << allLines(b).toStdString();
    EXPECT_EQ(fieldOf(request, "fingerprint"), fingerprintA);
    EXPECT_EQ(fieldOf(request, "ip"), "192.168.77.1");
    EXPECT_EQ(fieldOf(request, "alias"), "Node A");
    EXPECT_FALSE(a.process.waitForLine("snackbar info: Waiting for approval on \u2068Node B\u2069").isEmpty());
    b.process.send("approve");
    EXPECT_FALSE(a.process.waitForLine("snackbar info: Paired with \u2068Node B\u2069").isEmpty())
        << allLines(a).toStdString();
    EXPECT_FALSE(a.process.waitForLine("pair done").isEmpty());

    const auto favoritesA = favoritesOf(a);
    const auto favoritesB = favoritesOf(b);
    ASSERT_EQ(favoritesA.count(fingerprintB), 1u) << allLines(a).toStdString();
    ASSERT_EQ(favoritesB.count(fingerprintA), 1u) << allLines(b).toStdString();
    // ofB is what A stores about B, and ofA is what B stores about A.
    const QString ofB = favoritesA.at(fingerprintB);
    const QString ofA = favoritesB.at(fingerprintA);
    // The ids are crossed: the pairId A keeps for B is the id in B's own entry for A, and the
    // other way round. A swap on either side breaks one of these two checks.
    EXPECT_EQ(fieldOf(ofB, "pairId"), fieldOf(ofA, "id"));
    EXPECT_EQ(fieldOf(ofA, "pairId"), fieldOf(ofB, "id"));
    EXPECT_EQ(fieldOf(ofB, "id").size(), 32);
    EXPECT_EQ(fieldOf(ofB, "ip"), "192.168.77.2");
    EXPECT_EQ(fieldOf(ofA, "ip"), "192.168.77.1");

    // Asked again, B declines; the earlier pairing stays.
    a.process.send("pair 192.168.77.2 " + portB);
    // The first request line was already consumed, so this wait can be met only by a new one.
    ASSERT_FALSE(b.process.waitForLine(QRegularExpression("^pairing-request ")).isEmpty());
    b.process.send("decline");
    EXPECT_FALSE(a.process.waitForLine("snackbar error: \u2068Node B\u2069: Pairing request declined").isEmpty())
        << allLines(a).toStdString();
    // If A had dropped the favourite, at() would throw and the test would fail here too.
    EXPECT_EQ(fieldOf(favoritesOf(a).at(fingerprintB), "pairId"), fieldOf(ofB, "pairId"));

    // A scripted paste from A's host, authorised by the token B issued to A.
    const QString body = QStringLiteral(R"({"pairId":"%1","copyId":null,"textId":"t","htmlId":null,"imageId":null,)"
                                        R"("files":{"t":{"id":"t","fileName":"txt","size":14,"fileType":"text/plain",)"
                                        R"("preview":"hello from A !"}}})")
                             .arg(fieldOf(ofB, "pairId"));
    QString output;
    // Run inside host 1, so B sees the request come from 192.168.77.1. With -k the certificate is
    // not checked, and -o with -w leaves just the status code in output. The preview holds the
    // whole text, 14 bytes as size says, so this one request is enough and no file upload follows.
    const int rc = hosts.exec(1,
                              {"curl", "-sk", "-o", "/dev/null", "-w", "%{http_code}", "-X", "POST", "-H",
                               "content-type: application/json", "--data", body,
                               "https://192.168.77.2:" + portB + "/corvel/vantor/paste"},
                              &output);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(output.trimmed(), "204");
    EXPECT_FALSE(b.process.waitForLine("snackbar info: \u2068Node A\u2069: Pasted to clipboard").isEmpty())
        << allLines(b).toStdString();
    EXPECT_EQ(fieldOf(b.ask("clipboard", "^clipboard "), "text"), "hello from A !");
    const QString entry = b.ask("history", "^history");
    EXPECT_EQ(fieldOf(entry, "text"), "hello from A !") << allLines(b).toStdString();
    EXPECT_EQ(fieldOf(entry, "fingerprint"), fingerprintA);
    EXPECT_EQ(fieldOf(entry, "pasted"), "false");

    // The same paste without a valid token is refused.
    output.clear();
    QString refused = body;
    // The replacement has 32 characters like a real id, so its length does not set it apart.
    refused.replace(fieldOf(ofB, "pairId"), "0123456789abcdef0123456789abcdef");
    // The exit code is not checked, because curl without -f also exits with 0 on a 401; the status
    // in output decides.
    hosts.exec(1,
               {"curl", "-sk", "-o", "/dev/null", "-w", "%{http_code}", "-X", "POST", "-H",
                "content-type: application/json", "--data", refused,
                "https://192.168.77.2:" + portB + "/corvel/vantor/paste"},
               &output);
    EXPECT_EQ(output.trimmed(), "401");

    // Both nodes are told to quit before either is waited for, and bye must be the entire line.
    a.process.send("quit");
    b.process.send("quit");
    EXPECT_EQ(a.process.waitForLine(QRegularExpression("^bye$")), "bye");
    EXPECT_EQ(b.process.waitForLine(QRegularExpression("^bye$")), "bye");
}
