// The program installed under a prefix: where its files go, where it finds
// its schema catalogue, and that a run reads and writes in the folder it is
// started in, never in its own.

#include "schema/SchemaCatalogue.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

QStringList filesUnder(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

TEST(Install, TheInstalledProgramFindsItsCatalogueAndWritesOnlyInItsWorkingFolder)
{
    // The test binary sits in <build>/tests.
    const QString build = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/..");
    ASSERT_TRUE(QFileInfo::exists(build + "/cmake_install.cmake")) << build.toStdString();
    testsupport::TempDir prefixDir, workDir;
    const QString prefix = QString::fromStdString(prefixDir.str());
    const QString work = QString::fromStdString(workDir.str());

    QProcess install;
    install.start("cmake", {"--install", build, "--prefix", prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const QString bin = prefix + "/bin/";
    ASSERT_TRUE(QFileInfo(bin + "vtxKWP").isExecutable());
    ASSERT_TRUE(QFileInfo(bin + "vtxdemo").isExecutable());
    const fs::path catalogue = SchemaCatalogue::folderFor(fs::path(bin.toStdString()));
    EXPECT_EQ(catalogue, fs::path(prefix.toStdString()) / "share" / "vtxKWP" / "catalogue");
    EXPECT_TRUE(SchemaCatalogue::load(catalogue).ok());
    const QStringList installed = filesUnder(prefix);

    // The installed demo builder writes the databases and vtxKWP.ini into the working folder.
    QProcess demo;
    demo.setWorkingDirectory(work);
    demo.start(bin + "vtxdemo", {work, "2026/12/17"});
    ASSERT_TRUE(demo.waitForFinished(120000));
    ASSERT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(work + "/vtxKWP.ini"));

    // The program started there makes its working folders there and stays up
    // (at the sign-in) until it is ended.
    QProcess program;
    program.setWorkingDirectory(work);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(bin + "vtxKWP");
    ASSERT_TRUE(program.waitForStarted(30000));
    const QStringList folders{"TEMP", "SQL", "LOGS", "PDF", "Upgrades", "Session"};
    auto allThere = [&] {
        for (const QString& f : folders)
            if (!QFileInfo(work + "/" + f).isDir())
                return false;
        return true;
    };
    for (int i = 0; i < 600 && !allThere() && program.state() == QProcess::Running; ++i)
        QTest::qWait(50);
    EXPECT_TRUE(allThere());
    EXPECT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    // It holds database passwords: no core file of it may be written.
    QFile limits(QStringLiteral("/proc/%1/limits").arg(program.processId()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLatin1(limits.readAll()).contains(QRegularExpression(QStringLiteral("Max core file size\\s+0\\s+0\\s"))));
    program.kill();
    program.waitForFinished(30000);

    // Nothing was written under the prefix.
    EXPECT_EQ(filesUnder(prefix), installed);
}

} // namespace
