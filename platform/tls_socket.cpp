#include "platform/tls_socket.h"

#include "platform/silent_peer.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace kelvo::platform {

namespace {

// How long a closed connection may take to hand its last bytes to the peer.
constexpr int closeGraceMs = 5000;
// How often an open connection is checked for a peer that has fallen silent.
constexpr int silenceCheckMs = 2000;
// The most one hand-over gives the program: some hundreds of commands, a few milliseconds of work.
constexpr qint64 handOverLimit = 2048;

// How much of what is buffered (`ahead`, the first limit + 1 bytes of it) one hand-over takes:
// up to its last line end within the limit, a CR LF kept whole, or the whole limit when no line
// ends there.
qint64 handOverSize(QByteArrayView ahead, qint64 limit)
{
    for (qint64 i = limit - 1; i >= 0; --i) {
        if (ahead[i] == '\n')
            return i + 1;
        if (ahead[i] == '\r')
            return (i + 1 < ahead.size() && ahead[i + 1] == '\n') ? i + 2 : i + 1;
    }
    return limit;
}

QSslConfiguration verifyingConfiguration(const QList<QSslCertificate> &extra)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extra.isEmpty()) {
        // Setting a CA list ends Qt's on-demand loading of the system store, so the system
        // certificates are named with the extra ones (read once: it takes a tenth of a second).
        static const QList<QSslCertificate> systemStore = QSslConfiguration::systemCaCertificates();
        configuration.setCaCertificates(systemStore + extra);
    }
    return configuration;
}

} // namespace

TlsSocket::TlsSocket(QObject *parent) : QObject(parent)
{
    arrivalClock_.start();
}

TlsSocket::~TlsSocket()
{
    if (socket_)
        socket_->disconnect(this);
}

void TlsSocket::setExtraCaCertificates(const QList<QSslCertificate> &certificates)
{
    extraCaCertificates_ = certificates;
}

void TlsSocket::Connect()
{
    retire();
    errorReported_ = false;
    auto *socket = new QSslSocket(this);
    socket_ = socket;
    socket->setSslConfiguration(verifyingConfiguration(extraCaCertificates_));
    // Nagle's algorithm would hold a short line written right behind another (";701" and the
    // status line after it) until the relay's delayed acknowledgement, some 40 ms. Every line
    // goes out whole and flushed, so nothing is gained by holding it. A relay that falls
    // silent must end as an error, not leave the window showing a link that is gone. Both are
    // set once the TCP connection exists (Qt drops options set before), ahead of the handshake.
    connect(socket, &QAbstractSocket::connected, socket, [socket] {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        platform::detectSilentPeer(*socket);
    });
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        if (socket == socket_)
            emit connected();
    });
    auto *silenceCheck = new QTimer(socket);
    connect(silenceCheck, &QTimer::timeout, this, [this, socket] {
        if (socket == socket_ && msSincePeerSpoke(*socket) > peerSilenceLimitMs) {
            // As the kernel would fail it, a little later: nothing more goes out or comes in.
            socket->abort();
            handleError(socket, QAbstractSocket::SocketTimeoutError, QStringLiteral("Connection timed out"));
        }
    });
    connect(socket, &QAbstractSocket::connected, silenceCheck, [silenceCheck] { silenceCheck->start(silenceCheckMs); });
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { handleReadyRead(socket); });
    connect(socket, &QSslSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError e) { handleError(socket, e, socket->errorString()); });
    socket->connectToHostEncrypted(Address, Port);
}

void TlsSocket::Write(const QByteArray &bytes)
{
    if (IsConnected())
        socket_->write(bytes);
}

void TlsSocket::Flush()
{
    if (IsConnected())
        socket_->flush();
}

QByteArray TlsSocket::ReadAll()
{
    lastReadWaitedMs_ = 0;
    if (!socket_)
        return {};
    qint64 size = socket_->bytesAvailable();
    if (size > handOverLimit)
        size = handOverSize(socket_->peek(handOverLimit + 1), handOverLimit);
    const QByteArray bytes = socket_->read(size);
    // The oldest byte handed over is the first one; stretches handed over whole are done with.
    if (!arrivals_.isEmpty())
        lastReadWaitedMs_ = arrivalClock_.elapsed() - arrivals_.first().atMs;
    bytesHandedOver_ += bytes.size();
    while (!arrivals_.isEmpty() && arrivals_.first().upTo <= bytesHandedOver_)
        arrivals_.removeFirst();
    return bytes;
}

void TlsSocket::Close()
{
    retire();
}

bool TlsSocket::IsConnected() const
{
    return socket_ && socket_->isEncrypted() && socket_->state() == QAbstractSocket::ConnectedState;
}

int TlsSocket::LastErrorCode() const
{
    return lastError_;
}

QString TlsSocket::LastErrorText() const
{
    return lastErrorText_;
}

void TlsSocket::handleReadyRead(QSslSocket *socket)
{
    // One read at a time, in order, each once: the handler's own flush makes Qt read and
    // announce the next bytes inside it, and a read handled there would overtake the rest of the
    // one being handled. Bytes announced meanwhile are handed on from the event loop, never in a
    // loop here: a relay that never pauses must not keep the user's clicks (OFF) waiting.
    if (socket != socket_)
        return;
    noteArrival(*socket);
    if (dispatching_.contains(socket))
        return;
    dispatching_.append(socket);
    emit dataAvailable();
    dispatching_.removeLast();
    if (heldForDispatch_.contains(socket) && !dispatching_.contains(socket)) {
        // Retired while its data was being handled: Qt's own frame below is done with it once
        // this returns to the loop it came from.
        heldForDispatch_.removeOne(socket);
        socket->deleteLater();
        return;
    }
    if (socket == socket_ && socket->bytesAvailable() > 0)
        dispatchLater();
}

void TlsSocket::noteArrival(const QSslSocket &socket)
{
    const qint64 upTo = bytesHandedOver_ + socket.bytesAvailable();
    if (arrivals_.isEmpty() || upTo > arrivals_.last().upTo)
        arrivals_.append({upTo, arrivalClock_.elapsed()});
}

void TlsSocket::dispatchLater()
{
    if (dispatchQueued_)
        return;
    dispatchQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            dispatchQueued_ = false;
            if (socket_ && socket_->bytesAvailable() > 0)
                handleReadyRead(socket_);
        },
        Qt::QueuedConnection);
}

void TlsSocket::handleError(QSslSocket *socket, int socketError, const QString &text)
{
    // Qt may report one failure more than once (handshake failed, then the host closed).
    if (socket != socket_ || errorReported_)
        return;
    errorReported_ = true;
    lastError_ = socketError;
    lastErrorText_ = text;
    emit error();
}

void TlsSocket::retire()
{
    QSslSocket *socket = socket_;
    if (!socket)
        return;
    socket_ = nullptr;
    arrivals_.clear();
    bytesHandedOver_ = 0;
    socket->disconnect(this);
    if (socket->isEncrypted() && socket->state() == QAbstractSocket::ConnectedState) {
        // Let what was written and flushed reach the peer, then let the socket go.
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { dispose(socket); });
        QTimer::singleShot(closeGraceMs, socket, [this, socket] {
            socket->abort();
            dispose(socket);
        });
        socket->disconnectFromHost();
    } else {
        // Pending, unverified or failed: drop at once, nothing more goes out.
        socket->abort();
        dispose(socket);
    }
}

void TlsSocket::dispose(QSslSocket *socket)
{
    // A socket whose data the program is handling may be retired from a modal box's event
    // loop run by that handler; deleted there, it would be gone under Qt's frame that is
    // still delivering its readyRead. It goes once that delivery has ended.
    if (dispatching_.contains(socket)) {
        if (!heldForDispatch_.contains(socket))
            heldForDispatch_.append(socket);
        return;
    }
    socket->deleteLater();
}

} // namespace kelvo::platform
