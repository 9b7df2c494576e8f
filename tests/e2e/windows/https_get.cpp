// Fetches one https URL with Qt Network and prints the status and the body, trusting only the
// certificate authority in CA_FILE (a test server's own): `https_get URL CA_FILE`. Exit 0 on a
// 200 answer; a refused certificate or a TLS backend missing ends with 1 and says why.
#include <cstdio>

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: https_get URL CA_FILE\n");
        return 2;
    }
    std::printf("backends: %s\n",
                QSslSocket::availableBackends().join(QLatin1Char(' ')).toUtf8().constData());
    QFile ca(QString::fromLocal8Bit(argv[2]));
    if (!ca.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromData(ca.readAll(), QSsl::Pem));
    if (tls.caCertificates().isEmpty()) {
        std::fprintf(stderr, "no certificate read: no TLS backend\n");
        return 1;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QString::fromLocal8Bit(argv[1])));
    request.setSslConfiguration(tls);
    QNetworkReply* reply = manager.get(request);
    QObject::connect(reply, &QNetworkReply::encrypted, [reply] {
        std::printf("protocol: %d\n", int(reply->sslConfiguration().sessionProtocol()));
    });
    QTimer::singleShot(60000, reply, &QNetworkReply::abort);
    int status = 1;
    QObject::connect(reply, &QNetworkReply::finished, [&] {
        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        std::printf("status: %d\nbody: %s\n", code, reply->readAll().constData());
        if (reply->error() != QNetworkReply::NoError)
            std::printf("error: %d %s\n", int(reply->error()), reply->errorString().toUtf8().constData());
        status = reply->error() == QNetworkReply::NoError && code == 200 ? 0 : 1;
        app.quit();
    });
    app.exec();
    std::fflush(stdout);
    return status;
}
