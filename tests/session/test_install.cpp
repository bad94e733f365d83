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

#include <sys/stat.h>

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
    // A folder the demo builder makes.
    const QString work = QString::fromStdString(workDir.str()) + "/site";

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
    demo.setWorkingDirectory(QString::fromStdString(workDir.str()));
    demo.start(bin + "vtxdemo", {work, "2026/12/17"});
    ASSERT_TRUE(demo.waitForFinished(120000));
    ASSERT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(work + "/vtxKWP.ini"));

    // A folder that is there keeps its mode.
    ASSERT_TRUE(QDir().mkdir(work + "/PDF"));
    ASSERT_EQ(::chmod(QFile::encodeName(work + "/PDF").constData(), 0750), 0);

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

    // What the demo builder and the program made (databases, the settings
    // file, the working folders) is their user's alone.
    const auto modeOf = [](const QString& p) {
        struct stat st {};
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & 07777 : 07777u;
    };
    EXPECT_EQ(modeOf(work), 0700u);
    int made = 0;
    for (const QString& p : filesUnder(work)) {
        if (p == work + "/PDF")
            continue;
        ++made;
        EXPECT_EQ(modeOf(p) & 077, 0u) << p.toStdString() << " " << std::oct << modeOf(p);
        if (QFileInfo(p).isDir())
            EXPECT_EQ(modeOf(p), 0700u) << p.toStdString();
    }
    EXPECT_GE(made, 9) << filesUnder(work).join(" ").toStdString(); // three databases, the settings file, five folders
    EXPECT_EQ(modeOf(work + "/PDF"), 0750u);

    // Nothing was written under the prefix.
    EXPECT_EQ(filesUnder(prefix), installed);
}

} // namespace
