#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <vector>

namespace loomtide {

// A software component the application ships or links, and where its licence text is found.
struct LicensedComponent {
    QString name;
    // The licence's short name, shown in the list.
    QString license;
    // Debian packages whose copyright file holds the licence text, the first found is read.
    QStringList packages;
    // A resource holding the licence text, for a component Debian does not install.
    QString resource;
    // Shown when no file is found.
    QString notice;
};

// Every component of the application, in the order the licences page lists them.
const std::vector<LicensedComponent>& licensedComponents();

// The licences page: the components with their licences; the text of one is read when it is opened.
class LicensesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window makes the licences page's model")
    // One map per component: name, license.
    Q_PROPERTY(QVariantList components READ components CONSTANT)
public:
    // Copyright files larger than this are not system documentation; the notice stands instead.
    static constexpr qint64 kMaxTextBytes = 8 * 1024 * 1024;

    struct Services {
        // Pushes the text page of a component; completes once it is closed.
        std::function<QCoro::Task<>(int index)> pushText;
    };

    explicit LicensesModel(Services services = {}, QString docRoot = QStringLiteral("/usr/share/doc"),
                           QObject* parent = nullptr);

    QVariantList components() const;

    // The component's licence text: its Debian copyright file, its embedded text, else its notice.
    Q_INVOKABLE QString licenseText(int index) const;
    // The same text in blocks separated by blank lines (long blocks cut into smaller ones), so a view
    // lays out only what it shows.
    Q_INVOKABLE QStringList textBlocks(int index) const;
    Q_INVOKABLE QString name(int index) const;
    Q_INVOKABLE void open(int index);

private:
    Services m_services;
    QString m_docRoot;
};

// Blank-line separated blocks of text, none longer than maxLines lines.
QStringList splitIntoBlocks(const QString& text, int maxLines = 60);

} // namespace loomtide
