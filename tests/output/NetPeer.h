#pragma once
// Loopback peers for the sending tests: the SMTP and HTTPS servers of
// netpeer.py, each a child process listening on 127.0.0.1 port 0, with a
// throwaway certificate authority made once per test process and trusted
// through the network layer's CA-bundle setting.

#include "platform/net/TlsTrust.h"
#include "tests/support/TempDir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

inline QString netPeerScript()
{
    return QStringLiteral(VTX_TESTS_DIR "/output/netpeer.py");
}

// The throwaway authority and the server's certificate, made on first use.
inline const QString& peerCertDir()
{
    static std::unique_ptr<TempDir> dir;
    static QString path;
    if (!dir) {
        dir = std::make_unique<TempDir>();
        path = QString::fromStdString(dir->str());
        QProcess p;
        p.start(QStringLiteral("python3"), {netPeerScript(), QStringLiteral("certs"), path});
        p.waitForFinished(60000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    return path;
}

inline QString peerCaFile()
{
    return peerCertDir() + QStringLiteral("/ca.pem");
}

class NetPeer {
public:
    // kind "smtp" (with mode, user, password) or "https".
    explicit NetPeer(const QStringList& args)
    {
        out_ = QString::fromStdString(outDir_.str());
        QStringList all{netPeerScript(), args.value(0)};
        if (args.value(0) == QLatin1String("smtp"))
            all << args.value(1) << peerCertDir() << out_ << args.value(2) << args.value(3);
        else
            all << peerCertDir() << out_;
        proc_.start(QStringLiteral("python3"), all);
        proc_.waitForStarted(30000);
        QByteArray line;
        for (int i = 0; i < 600 && !line.contains('\n'); ++i) {
            proc_.waitForReadyRead(100);
            line += proc_.readAllStandardOutput();
        }
        if (line.startsWith("PORT "))
            port_ = line.mid(5).trimmed().toInt();
        EXPECT_GT(port_, 0) << "peer did not start: " << proc_.readAllStandardError().toStdString();
    }
    ~NetPeer()
    {
        proc_.closeWriteChannel();
        if (!proc_.waitForFinished(3000)) {
            proc_.kill();
            proc_.waitForFinished(3000);
        }
    }
    NetPeer(const NetPeer&) = delete;
    NetPeer& operator=(const NetPeer&) = delete;

    int port() const { return port_; }
    const QString& outDir() const { return out_; }

    // HTTPS: the replies for the next requests; the last one repeats. A
    // delay (seconds) holds a reply back.
    void replies(const QList<QPair<int, QString>>& list, const QList<double>& delays = {})
    {
        QJsonArray a;
        for (qsizetype i = 0; i < list.size(); ++i)
            a.append(QJsonObject{{QStringLiteral("status"), list[i].first},
                                 {QStringLiteral("body"), list[i].second},
                                 {QStringLiteral("delay"), delays.value(i, 0.0)}});
        QFile f(out_ + QStringLiteral("/replies.json.new"));
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(a).toJson());
        f.close();
        QFile::remove(out_ + QStringLiteral("/replies.json"));
        QFile::rename(f.fileName(), out_ + QStringLiteral("/replies.json"));
    }

    int count(const QString& prefix) const
    {
        return static_cast<int>(
            QDir(out_).entryList({prefix + QStringLiteral("-*.json")}, QDir::Files).size());
    }
    // Request or mail n (1 first) as recorded.
    QJsonObject record(const QString& prefix, int n) const
    {
        QFile f(out_ + QStringLiteral("/%1-%2.json").arg(prefix).arg(n));
        f.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    QByteArray mailText(int n) const
    {
        QFile f(out_ + QStringLiteral("/mail-%1.eml").arg(n));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private:
    TempDir outDir_;
    QString out_;
    QProcess proc_;
    int port_ = 0;
};

// Trusts the test authority for the life of the object.
struct TrustTestCa {
    TrustTestCa() { net::setTrustedCaBundle(peerCaFile().toStdString()); }
    ~TrustTestCa() { net::setTrustedCaBundle({}); }
};

} // namespace testsupport
