#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace loomtide {

// The application's version as its package states it (no build number); empty when unknown.
QString appVersion();

// What the about page shows and where its links lead; QML lays it out. The page keeps no state.
class AboutPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window makes the about page's model")
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString websiteLabel READ websiteLabel CONSTANT)
    // iOS and macOS name the App Store; every other platform lists the supported ones.
    Q_PROPERTY(bool apple READ apple CONSTANT)
public:
    static constexpr const char* kMaker = "Loomtide Team";
    static constexpr const char* kWebsiteLabel = "loomtide.example";
    static constexpr const char* kHomeUrl = "https://loomtide.example/";
    static constexpr const char* kTermsUrl = "https://loomtide.example/terms";
    static constexpr const char* kPrivacyUrl = "https://loomtide.example/privacy";

    struct Services {
        // Pushes the licences page; completes once it is closed.
        std::function<QCoro::Task<>()> pushLicenses;
    };

    explicit AboutPageModel(Services services, QObject* parent = nullptr);

    QString version() const { return appVersion(); }
    QString websiteLabel() const { return QString::fromLatin1(kWebsiteLabel); }
    bool apple() const;

    // "© <this year> <maker>", the year read at each call.
    Q_INVOKABLE QString makerLine() const;
    // The icon image for a device pixel ratio, as a URL QML can load.
    Q_INVOKABLE QUrl iconForPixelRatio(double devicePixelRatio) const;
    // Links open in the system browser; whether they opened is not reported.
    Q_INVOKABLE void openWebsite();
    Q_INVOKABLE void openTerms();
    Q_INVOKABLE void openPrivacy();
    Q_INVOKABLE void openLicenses();

private:
    Services m_services;
};

} // namespace loomtide
