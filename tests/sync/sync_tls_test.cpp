// https through the platform's own TLS (OpenSSL on Linux, Schannel on Windows), against radicale
// with certificates made for the test: one the system does not trust is refused with its
// fingerprint, the one trusted by hand is taken and only that one, and a server that does not
// speak TLS is told as a secure connection that failed, whichever backend saw it.
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include "sync/discovery.h"
#include "sync/servers.h"

namespace wobblet {
namespace {

using synctest::Server;

struct Found {
    std::vector<dav::TaskList> lists;
    QString error;
    QString refused; // the certificate the client refused
};

// The task lists at `url`, with the certificate `pin` trusted by hand (none when empty).
Found find(QNetworkAccessManager& network, const QUrl& url, const QString& pin) {
    dav::Client client(network, {url, QLatin1String(Server::USER), QString::fromUtf8(Server::PASSWORD), pin});
    dav::Discovery discovery(client);
    Found out;
    bool finished = false;
    discovery.find(url, [&](const std::vector<dav::TaskList>& lists, const QUrl&, const QString& error) {
        out.lists = lists;
        out.error = error;
        finished = true;
    });
    EXPECT_TRUE(synctest::run_until([&] { return finished; }, 60000));
    out.refused = client.refused_certificate();
    return out;
}

QString untrusted(const QString& fingerprint) {
    return QStringLiteral("su certificado no es de confianza (SHA-256 %1)").arg(fingerprint);
}

TEST(SyncOverTls, OnlyTheCertificateTrustedByHandIsTaken) {
    TempDir dir;
    const auto first = synctest::make_certificate(dir.path(), QStringLiteral("primero"));
    const auto second = synctest::make_certificate(dir.path(), QStringLiteral("segundo"));
    ASSERT_EQ(first.fingerprint.size(), 95) << first.fingerprint.toStdString();
    ASSERT_NE(first.fingerprint, second.fingerprint);
    Server server(Server::Radicale, first);
    ASSERT_TRUE(server.running());
    QNetworkAccessManager network;

    const Found refused = find(network, server.url(), {});
    EXPECT_EQ(refused.error, untrusted(first.fingerprint));
    EXPECT_EQ(refused.refused, first.fingerprint);
    EXPECT_TRUE(refused.lists.empty());

    const Found taken = find(network, server.url(), first.fingerprint);
    EXPECT_TRUE(taken.error.isEmpty()) << taken.error.toStdString();
    EXPECT_TRUE(taken.refused.isEmpty()) << taken.refused.toStdString();

    // The server comes back with another certificate: refused, with its own fingerprint.
    server.stop();
    server.set_certificate(second);
    server.start();
    ASSERT_TRUE(server.running());
    const Found other = find(network, server.url(), first.fingerprint);
    EXPECT_EQ(other.error, untrusted(second.fingerprint));
    EXPECT_EQ(other.refused, second.fingerprint);
}

TEST(SyncOverTls, AServerThatDoesNotSpeakTlsIsASecureConnectionThatFailed) {
    Server plain(Server::Radicale);
    ASSERT_TRUE(plain.running());
    QUrl url = plain.url();
    url.setScheme(QStringLiteral("https"));
    QNetworkAccessManager network;
    const Found found = find(network, url, {});
    EXPECT_EQ(found.error, QStringLiteral("falló la conexión segura"));
    EXPECT_TRUE(found.refused.isEmpty()) << found.refused.toStdString();
}

} // namespace
} // namespace wobblet
