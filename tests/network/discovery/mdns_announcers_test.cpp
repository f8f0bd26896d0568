/*
 * Checks how announced instance names are read out of raw mDNS packets, and how the sender of each
 * name is remembered. Small helpers assemble DNS packets byte by byte: name() and u16() encode the
 * pieces, record() and ptr() join them into resource records, and packet() puts the header in
 * front. Building the bytes by hand makes it possible to write packets that no proper encoder
 * would produce, such as a name that points at itself.
 */
#include "network/discovery/mdns_announcers.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {

const QString kType = QStringLiteral("_corvel-loomtide._tcp");

// Encodes a DNS name: a length byte before each label and a zero byte at the end, so {"_tcp",
// "local"} becomes 04 "_tcp" 05 "local" 00. Labels have to stay within the 63 bytes DNS allows, as
// no check is made here.
QByteArray name(const QStringList& labels)
{
    QByteArray out;
    for (const QString& label : labels) {
        const QByteArray raw = label.toUtf8();
        out += char(raw.size()) + raw;
    }
    return out + '\0';
}

// Big-endian, as DNS wants it: 500 becomes 01 f4.
QByteArray u16(int value)
{
    return QByteArray(1, char(value >> 8)) + char(value & 0xff);
}

QByteArray record(const QByteArray& owner, int type, const QByteArray& data)
{
    // After the owner come type, class 1 (Internet), a TTL of 0x1194 = 4500 seconds, the data
    // length and the data. The TTL bytes need their explicit length 4, because a plain C string
    // would end at the first zero.
    return owner + u16(type) + u16(1) + QByteArray("\0\0\x11\x94", 4) + u16(data.size()) + data;
}

QByteArray packet(int flags, int questions, const QList<QByteArray>& records, const QByteArray& body = {})
{
    // Six 16-bit fields make a header of 12 bytes, so without a body the first record starts at
    // offset 12, the offset that the compressed names use. The body stands before the records,
    // where DNS places the questions.
    QByteArray out = u16(0) + u16(flags) + u16(questions) + u16(records.size()) + u16(0) + u16(0) + body;
    for (const QByteArray& r : records)
        out += r;
    return out;
}

const QStringList kTypeLabels{QStringLiteral("_corvel-loomtide"), QStringLiteral("_tcp"), QStringLiteral("local")};

QByteArray ptr(const QString& instance)
{
    // Type 12 is PTR: the owner is the service type, and the data is the full name of one instance
    // of it.
    return record(name(kTypeLabels), 12, name(QStringList{instance} + kTypeLabels));
}

} // namespace

// Only PTR records of the service type in a response name announced instances; anything malformed
// teaches nothing and never reads past the packet.
TEST(MdnsAnnouncers, ReadsTheInstancesAPacketAnnounces)
{
    // The second record points back at the owner name of the first (offset 12) and into it.
    const QByteArray compressed = packet(0x8400, 0,
                                         {ptr(QStringLiteral("Desk")), QByteArray("\xc0\x0c", 2) + u16(12) + u16(1) +
                                                                           QByteArray("\0\0\x11\x94", 4) + u16(8) +
                                                                           QByteArray("\x05Phone\xc0\x0c", 8)});
    // Two rows depend on byte counts. Cutting at 30 leaves the 12 header bytes, the 17 of the
    // first label with its length, and the length byte of "_tcp", so the owner name breaks off. In
    // the loop row the name at offset 12 is c0 0c, a pointer to offset 12, that is, to itself.
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList expected;
    } cases[] = {
        {"one announcement", packet(0x8400, 0, {ptr(QStringLiteral("Desk"))}), {QStringLiteral("Desk")}},
        {"names compressed", compressed, {QStringLiteral("Desk"), QStringLiteral("Phone")}},
        {"type in other letter case",
         packet(0x8400, 0,
                {record(name({"_CORVEL-loomtide", "_TCP", "Local"}), 12,
                        name({"Desk", "_corvel-loomtide", "_tcp", "local"}))}),
         {QStringLiteral("Desk")}},
        {"a query", packet(0x0000, 0, {ptr(QStringLiteral("Desk"))}), {}},
        {"another service type",
         packet(0x8400, 0, {record(name({"_http", "_tcp", "local"}), 12, name({"Web", "_http", "_tcp", "local"}))}),
         {}},
        {"pointing to another type",
         packet(0x8400, 0, {record(name(kTypeLabels), 12, name({"Web", "_http", "_tcp", "local"}))}),
         {}},
        {"an SRV record",
         packet(0x8400, 0, {record(name(QStringList{"Desk"} + kTypeLabels), 33, QByteArray(8, 0))}),
         {}},
        {"after a question",
         packet(0x8400, 1, {ptr(QStringLiteral("Desk"))}, name(kTypeLabels) + u16(12) + u16(1)),
         {QStringLiteral("Desk")}},
        {"truncated", packet(0x8400, 0, {ptr(QStringLiteral("Desk"))}).left(30), {}},
        {"pointer loop", packet(0x8400, 0, {QByteArray("\xc0\x0c", 2)}), {}},
        {"pointer past the end", packet(0x8400, 0, {QByteArray("\xc0\xff", 2)}), {}},
        {"too short", QByteArray("\0\0\x84", 3), {}},
        {"data longer than the packet",
         packet(0x8400, 0, {name(kTypeLabels) + u16(12) + u16(1) + QByteArray("\0\0\0\1", 4) + u16(500)}),
         {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mdnsAnnouncedInstances(c.bytes, kType), c.expected) << c.what;
}

TEST(MdnsAnnouncers, RemembersTheLastSenderOfEachName)
{
    MdnsAnnouncers announcers(kType);
    announcers.take(packet(0x8400, 0, {ptr(QStringLiteral("Desk")), ptr(QStringLiteral("Flood 1"))}),
                    QStringLiteral("192.168.1.9"));
    announcers.take(packet(0x8400, 0, {ptr(QStringLiteral("Desk"))}), QStringLiteral("192.168.1.20"));
    announcers.take(packet(0x8400, 0, {ptr(QStringLiteral("Odd"))}), QStringLiteral("010.0.0.1"));
    EXPECT_EQ(announcers.hostOf(QStringLiteral("Desk")), "192.168.1.20");
    EXPECT_EQ(announcers.hostOf(QStringLiteral("Flood 1")), "192.168.1.9");
    EXPECT_EQ(announcers.hostOf(QStringLiteral("Odd")), "");
    EXPECT_EQ(announcers.hostOf(QStringLiteral("Unknown")), "");
}
