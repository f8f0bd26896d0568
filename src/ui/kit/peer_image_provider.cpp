#include "ui/kit/peer_image_provider.h"

#include "core/clipboard/peer_image.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickTextureFactory>
#include <QRunnable>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace loomtide {

namespace {

const QString kProviderName = QStringLiteral("peerimage");

// Pictures decoded at once: enough that a large one does not hold up the rest, few enough to leave
// the machine's other cores free.
constexpr int kMaxDecodeThreads = 4;

// One decode on the pool. It reports through a signal, so a response that QML has already dropped
// simply gets nothing.
class PeerImageJob : public QObject, public QRunnable {
    Q_OBJECT
public:
    PeerImageJob(QString path, QSize requested, std::shared_ptr<std::atomic_bool> cancelled)
        : m_path(std::move(path)), m_requested(requested), m_cancelled(std::move(cancelled))
    {}

    void run() override
    {
        if (*m_cancelled) {
            emit done(QImage(), QStringLiteral("Cancelled"));
            return;
        }
        QString error;
        QImage image;
        try {
            image = decode(error);
        } catch (...) {
            image = QImage();
            error = imageJobFailureText();
        }
        emit done(image, image.isNull() ? QStringLiteral("Error decoding: %1: %2").arg(m_path, error) : QString());
    }

signals:
    void done(const QImage& image, const QString& error);

private:
    QImage decode(QString& error) const
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = file.errorString();
            return QImage();
        }
        PeerImageReader reader(&file);
        if (!reader.readHeader()) {
            error = reader.errorString();
            return QImage();
        }
        reader.setScaledSize(PeerImageProvider::decodeSize(reader.size(), m_requested));
        QImage image = reader.read();
        if (image.isNull()) error = reader.errorString();
        return image;
    }

    QString m_path;
    QSize m_requested;
    std::shared_ptr<std::atomic_bool> m_cancelled;
};

class PeerImageResponse : public QQuickImageResponse {
public:
    PeerImageResponse(const QString& path, QSize requested, QThreadPool& pool)
    {
        auto* job = new PeerImageJob(path, requested, m_cancelled);
        connect(job, &PeerImageJob::done, this, &PeerImageResponse::onDone);
        pool.start(job);
    }

    QQuickTextureFactory* textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }
    void cancel() override { *m_cancelled = true; }

private:
    void onDone(const QImage& image, const QString& error)
    {
        m_image = image;
        m_error = error;
        emit finished();
    }

    std::shared_ptr<std::atomic_bool> m_cancelled = std::make_shared<std::atomic_bool>(false);
    QImage m_image;
    QString m_error;
};

} // namespace

PeerImageProvider::PeerImageProvider()
{
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 2, kMaxDecodeThreads));
}

PeerImageProvider::~PeerImageProvider()
{
    m_pool.clear();
    m_pool.waitForDone();
}

QQuickImageResponse* PeerImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    return new PeerImageResponse(pathFor(id), requestedSize, m_pool);
}

QUrl PeerImageProvider::urlFor(const QString& path)
{
    // Every byte but the unreserved ones is escaped, so '#', '?' and '%' in a name survive the URL.
    return QUrl(QStringLiteral("image://%1/%2").arg(kProviderName, QString::fromLatin1(QUrl::toPercentEncoding(path))));
}

QString PeerImageProvider::pathFor(const QString& id)
{
    return QUrl::fromPercentEncoding(id.toUtf8());
}

QSize PeerImageProvider::decodeSize(QSize full, QSize requested)
{
    const int width = requested.width();
    const int height = requested.height();
    if (full.isEmpty() || (width <= 0 && height <= 0)) return full;
    double ratio = 0;
    if (width > 0 && height > 0)
        ratio = std::min(double(width) / full.width(), double(height) / full.height());
    else if (width > 0)
        ratio = double(width) / full.width();
    else
        ratio = double(height) / full.height();
    // Past any allocation limit already, and kept within int.
    const auto side = [ratio](int length) { return int(std::clamp(std::round(length * ratio), 1.0, 1e9)); };
    return QSize(side(full.width()), side(full.height()));
}

void PeerImageProvider::install(QQmlEngine& engine)
{
    if (!engine.imageProvider(kProviderName)) engine.addImageProvider(kProviderName, new PeerImageProvider);
}

} // namespace loomtide

#include "peer_image_provider.moc"
