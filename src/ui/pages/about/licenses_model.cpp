/*
 * Holds the table of licensed components and finds the licence text for each. A component is known
 * by its position in the table, and the same index serves the list, the name, the text and the
 * request to open a page. The text comes from the first source that is not blank: the package
 * files under the documentation root, then an embedded resource, then the short notice. For
 * display it is cut into blocks of limited length.
 */
#include "ui/pages/about/licenses_model.h"

#include "core/util/async.h"

#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

namespace loomtide {

namespace {

// The resource has a default and so comes last here, while the struct holds it before the notice;
// the initializer swaps the two back.
LicensedComponent component(const char* name, const char* license, QStringList packages, const char* notice,
                            const char* resource = "")
{
    return {QString::fromUtf8(name), QString::fromUtf8(license), std::move(packages), QString::fromUtf8(resource),
            QString::fromUtf8(notice)};
}

// Reads a text file when it is a regular file of sensible size; empty otherwise.
QString readText(const QString& path)
{
    const QFileInfo info(path);
    // Directories and other special files are refused before opening, and an oversized file counts
    // as missing, so the caller moves on to its next source.
    if (!info.isFile() || info.size() > LicensesModel::kMaxTextBytes) return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    // The read is capped as well, in case the file grows after its size was checked.
    return QString::fromUtf8(file.read(LicensesModel::kMaxTextBytes));
}

} // namespace

const std::vector<LicensedComponent>& licensedComponents()
{
    // Built on the first call and constant afterwards, so references and indexes into it stay
    // valid. Reordering entries changes the list order and the index of each one.
    static const std::vector<LicensedComponent> components{
        component("Qt", "LGPL-3.0-only", {QStringLiteral("libqt6core6")},
                  "Qt Base (Core, Gui, Network, Widgets, D-Bus)\nCopyright (C) The Qt Company Ltd. and other "
                  "contributors.\nLicensed under the GNU Lesser General Public License version 3."),
        component("Qt Declarative (QML, Qt Quick, Qt Quick Controls)", "LGPL-3.0-only", {QStringLiteral("libqt6qml6")},
                  "Copyright (C) The Qt Company Ltd. and other contributors.\nLicensed under the GNU Lesser General "
                  "Public License version 3."),
        component("Qt SVG", "LGPL-3.0-only", {QStringLiteral("libqt6svg6")},
                  "Copyright (C) The Qt Company Ltd. and other contributors.\nLicensed under the GNU Lesser General "
                  "Public License version 3."),
        component("QCoro", "MIT", {QStringLiteral("libqcoro6core0"), QStringLiteral("qcoro-qt6-dev")},
                  "Copyright (C) Daniel Vrátil and contributors.\nLicensed under the MIT License."),
        component("OpenSSL", "Apache-2.0", {QStringLiteral("libssl3")},
                  "Copyright (C) The OpenSSL Project Authors.\nLicensed under the Apache License 2.0."),
        component("Boost", "BSL-1.0", {QStringLiteral("libboost1.74-dev"), QStringLiteral("libboost-dev")},
                  "Boost (Beast's HTTP parser)\nDistributed under the Boost Software License, Version 1.0."),
        component("JSON for Modern C++ (nlohmann/json)", "MIT", {QStringLiteral("nlohmann-json3-dev")},
                  "Copyright (C) Niels Lohmann.\nLicensed under the MIT License."),
        component("libuuid", "BSD-3-Clause", {QStringLiteral("libuuid1")},
                  "Part of util-linux. Copyright (C) Theodore Ts'o.\nLicensed under the BSD 3-Clause License."),
        component("Avahi", "LGPL-2.1-or-later",
                  {QStringLiteral("libavahi-compat-libdnssd1"), QStringLiteral("libavahi-client3")},
                  "Copyright (C) Lennart Poettering, Trent Lloyd and contributors.\nLicensed under the GNU Lesser "
                  "General Public License version 2.1 or later."),
        component("ICU", "Unicode-3.0", {QStringLiteral("libicu72")},
                  "Copyright (C) Unicode, Inc. and others.\nLicensed under the Unicode License (ICU License)."),
        component("Material Icons", "Apache-2.0", {QStringLiteral("fonts-material-design-icons-iconfont")},
                  "Copyright (C) Google Inc.\nLicensed under the Apache License 2.0."),
        component("Material Design Icons", "Pictogrammers Free License (fonts: Apache-2.0)", {},
                  "Copyright (C) Pictogrammers.\nThe font is distributed under the Apache License 2.0.",
                  ":/licenses/mdi/LICENSE"),
    };
    return components;
}

LicensesModel::LicensesModel(Services services, QString docRoot, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_docRoot(std::move(docRoot))
{}

QVariantList LicensesModel::components() const
{
    QVariantList out;
    // The maps keep the table's order, so a row number in the view can be passed back as the
    // index.
    for (const auto& c : licensedComponents())
        out << QVariantMap{{QStringLiteral("name"), c.name}, {QStringLiteral("license"), c.license}};
    return out;
}

QString LicensesModel::licenseText(int index) const
{
    const auto& all = licensedComponents();
    // An index outside the table gives empty text, which textBlocks turns into an empty list.
    if (index < 0 || index >= static_cast<int>(all.size())) return QString();
    const LicensedComponent& c = all[static_cast<std::size_t>(index)];
    for (const QString& package : c.packages) {
        const QString text = readText(m_docRoot + u'/' + package + QStringLiteral("/copyright"));
        // A file with nothing but whitespace is treated as not found and the next package is
        // tried. The text itself is returned untrimmed.
        if (!text.trimmed().isEmpty()) return text;
    }
    if (!c.resource.isEmpty()) {
        // QFile also opens resource paths that start with a colon, so the same reader and size
        // limit apply.
        const QString text = readText(c.resource);
        if (!text.trimmed().isEmpty()) return text;
    }
    return c.notice;
}

QStringList LicensesModel::textBlocks(int index) const
{
    return splitIntoBlocks(licenseText(index));
}

QString LicensesModel::name(int index) const
{
    const auto& all = licensedComponents();
    if (index < 0 || index >= static_cast<int>(all.size())) return QString();
    return all[static_cast<std::size_t>(index)].name;
}

void LicensesModel::open(int index)
{
    // A bad index or an unset callback opens nothing, so no page is pushed for a component that
    // does not exist.
    if (index < 0 || index >= static_cast<int>(licensedComponents().size()) || !m_services.pushText) return;
    startDetached(m_services.pushText(index), QStringLiteral("License text"));
}

// Collects lines until a blank one or the limit, then joins them into a block. With a limit of 60,
// a paragraph of 130 lines becomes blocks of 60, 60 and 10; a limit of 1 or less gives one line
// per block.
QStringList splitIntoBlocks(const QString& text, int maxLines)
{
    QStringList blocks;
    QStringList current;
    auto flush = [&] {
        // Nothing is added when no lines are waiting, so runs of blank lines and empty input make
        // no empty blocks.
        if (!current.isEmpty()) blocks << current.join(u'\n');
        current.clear();
    };
    // Works on a copy because replace changes the string in place. Without it, lines from CRLF
    // files would keep a trailing carriage return.
    const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty()) {
            flush();
            continue;
        }
        current << line;
        if (current.size() >= maxLines) flush();
    }
    // The last paragraph may have no blank line after it and would be lost without this.
    flush();
    return blocks;
}

} // namespace loomtide
