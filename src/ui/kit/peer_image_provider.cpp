#include "ui/kit/peer_image_provider.h"

#include "core/clipboard/image_decoder.h"

#include <QQmlEngine>
#include <QQuickTextureFactory>
#include <QRunnable>
#include <memory>

namespace loomtide {

namespace {

const QString kProviderName = QStringLiteral("peerimage");

// Decodes waited for at once. The threads only wait for children of the decode helper, which keeps
// its own budget and order: enough that every row in view gets in line.
constexpr int kDecodeThreads = 16;

// One decode on the pool. It reports through a signal, so a response that QML has already dropped
// simply gets nothing.
class PeerImageJob : public QObject, public QRunnable {
    Q_OBJECT
public:
    PeerImageJob(QString path, QSize requested, std::shared_ptr<ImageDecodeCancel> cancel)
        : m_path(std::move(path)), m_requested(requested), m_cancel(std::move(cancel))
    {}

    void run() override
    {
        if (m_cancel->isCancelled()) {
            emit done(QImage(), imageDecodeCancelledText());
            return;
        }
        QString error;
        QImage image;
        try {
            ImageDecodeJob job;
            job.path = m_path;
            job.requestedSize = m_requested;
            ImageDecodeResult decoded = ImageDecoder::instance().run(job, ImageDecodeClass::display, m_cancel);
            image = std::move(decoded.image);
            error = decoded.error;
        } catch (...) {
            image = QImage();
            error = imageJobFailureText();
        }
        emit done(image, image.isNull() ? QStringLiteral("Error decoding: %1: %2").arg(m_path, error) : QString());
    }

signals:
    void done(const QImage& image, const QString& error);

private:
    QString m_path;
    QSize m_requested;
    std::shared_ptr<ImageDecodeCancel> m_cancel;
};

class PeerImageResponse : public QQuickImageResponse {
public:
    PeerImageResponse(const QString& path, QSize requested, QThreadPool& pool)
    {
        auto* job = new PeerImageJob(path, requested, m_cancel);
        connect(job, &PeerImageJob::done, this, &PeerImageResponse::onDone);
        pool.start(job);
    }

    QQuickTextureFactory* textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }
    // A row scrolled away: its decode leaves the line, or its child is ended.
    void cancel() override { m_cancel->cancel(); }

private:
    void onDone(const QImage& image, const QString& error)
    {
        m_image = image;
        m_error = error;
        emit finished();
    }

    std::shared_ptr<ImageDecodeCancel> m_cancel = std::make_shared<ImageDecodeCancel>();
    QImage m_image;
    QString m_error;
};

} // namespace

PeerImageProvider::PeerImageProvider()
{
    m_pool.setMaxThreadCount(kDecodeThreads);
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
    return peerImageDecodeSize(full, requested);
}

void PeerImageProvider::install(QQmlEngine& engine)
{
    if (!engine.imageProvider(kProviderName)) engine.addImageProvider(kProviderName, new PeerImageProvider);
}

} // namespace loomtide

#include "peer_image_provider.moc"
