// Images of report templates are outside input: a file a template names is
// read only inside the working folder (no absolute path, no "..", no link
// leading out), only when it is a regular file of bounded size (a FIFO is
// never waited on), and an image that cannot be shown, from a file or a
// blob column, prints "#ERR" with its reason in the run's errors.

#include "platform/report/ReportEngine.h"
#include "platform/report/ReportImages.h"
#include "tests/support/TempDir.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

using namespace report;

namespace {

namespace fs = std::filesystem;

QByteArray pngOf(int w, int h, QColor colour = Qt::red)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return png;
}

void writeFile(const fs::path& p, const QByteArray& bytes)
{
    QFile f(QString::fromStdString(p.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A PNG whose header claims w x h pixels (its data is that of a 1 x 1 image).
QByteArray pngClaiming(quint32 w, quint32 h)
{
    QByteArray png = pngOf(1, 1);
    auto put32 = [&png](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    };
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, 5 more bytes, CRC.
    put32(16, w);
    put32(20, h);
    put32(29, crc32(png.mid(12, 17)));
    return png;
}

// One image item a name per entry, 30 mm apart on one detail band.
QByteArray imagesTemplate(const QList<QPair<QByteArray, QByteArray>>& items)
{
    QByteArray out = R"J({"format": "vtx-report", "bands": [{"type": "detail", "height": 20, "items": [)J";
    for (int i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + QByteArray(R"J({"type": "image", "name": ")J") + items[i].first + R"J(", "x": )J" +
               QByteArray::number(i * 30) + R"J(, "y": 0, "w": 20, "h": 20, )J" + items[i].second + "}";
    return out + "]}]}";
}

// What each item shows: "image", "#ERR" or "" (nothing).
QStringList shown(const Document& doc, int items)
{
    QStringList out(items);
    if (doc.pages.empty())
        return out;
    for (const Op& op : doc.pages[0].ops) {
        const int i = qRound((op.rect.left() - 10 * 72 / 25.4) / (30 * 72 / 25.4));
        if (i >= 0 && i < items)
            out[i] = op.kind == Op::Image ? QStringLiteral("image") : op.text;
    }
    return out;
}

bool errorNames(const Document& doc, const QString& item)
{
    for (const QString& e : doc.errors)
        if (e.contains(QLatin1Char('"') + item + QLatin1Char('"')))
            return true;
    return false;
}

class ReportImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        work = dir.path() / "work";
        outside = dir.path() / "outside";
        fs::create_directories(work / "sub");
        fs::create_directories(outside);
        writeFile(work / "logo.png", pngOf(20, 10));
        writeFile(work / "sub" / "logo.png", pngOf(10, 10));
        writeFile(outside / "secret.png", pngOf(30, 30, Qt::blue));
        fs::create_symlink(outside / "secret.png", work / "out.png");
        fs::create_symlink(outside, work / "outdir");
        fs::create_symlink("logo.png", work / "in.png");
        setImageFolder(QString::fromStdString(work.string()));
        row.columns = {"Code", "Logo", "Secret"};
        row.rows = {{"A1", QByteArray(), QString::fromStdString((outside / "secret.png").string())}};
    }
    void TearDown() override { setImageFolder({}); }

    Document run(const QByteArray& tpl)
    {
        Engine e;
        QString err;
        EXPECT_TRUE(e.load(tpl, &err)) << err.toStdString();
        e.setDataset("SQL01", &row);
        Document doc;
        EXPECT_TRUE(e.run(doc, &err)) << err.toStdString();
        return doc;
    }

    testsupport::TempDir dir;
    fs::path work, outside;
    Dataset row;
};

TEST_F(ReportImages, FilesAreReadInsideTheWorkingFolderOnlyAndOthersAreRefusedNamingTheItem)
{
    const QString secret = QString::fromStdString((outside / "secret.png").string());
    const QList<QPair<QByteArray, QByteArray>> items = {
        {"plain", R"("file": "logo.png")"},
        {"below", R"("file": "sub/logo.png")"},
        {"link inside", R"("file": "in.png")"},
        {"absolute", R"("file": ")" + secret.toUtf8() + R"(")"},
        {"dot dot", R"("file": "../outside/secret.png")"},
        {"down and up", R"("file": "sub/../../outside/secret.png")"},
        {"link out", R"("file": "out.png")"},
        {"folder link out", R"("file": "outdir/secret.png")"},
        {"expr absolute", R"("fileExpr": "SQL01.Secret")"},
        {"expr dot dot", R"("fileExpr": "'sub/../../outside/secret.png'")"},
        {"missing", R"("file": "none.png")"},
        {"expr empty", R"("fileExpr": "''")"},
    };
    const Document doc = run(imagesTemplate(items));
    EXPECT_EQ(shown(doc, items.size()), (QStringList{"image", "image", "image", "#ERR", "#ERR", "#ERR", "#ERR", "#ERR",
                                                      "#ERR", "#ERR", "#ERR", ""}));
    for (int i = 3; i < 11; ++i)
        EXPECT_TRUE(errorNames(doc, QString::fromUtf8(items[i].first))) << items[i].first.toStdString() << "\n"
                                                                       << doc.errors.join("\n").toStdString();
    // Nothing of the file outside was drawn.
    for (const Op& op : doc.pages[0].ops)
        if (op.kind == Op::Image)
            EXPECT_NE(op.image.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_TRUE(doc.errors.join("\n").contains("absolute path")) << doc.errors.join("\n").toStdString();
    EXPECT_TRUE(doc.errors.join("\n").contains("out of the working folder")) << doc.errors.join("\n").toStdString();
}

TEST_F(ReportImages, AFifoOrADeviceIsNeverOpenedToWaitOnAndALargeFileIsNotRead)
{
    ASSERT_EQ(::mkfifo((work / "pipe.png").c_str(), 0600), 0);
    {
        // A file past the bound (sparse: no disk taken).
        QFile big(QString::fromStdString((work / "big.png").string()));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(kMaxImageFileBytes + 1));
    }
    const QList<QPair<QByteArray, QByteArray>> items = {
        {"fifo", R"("file": "pipe.png")"},
        {"big", R"("file": "big.png")"},
        {"fine", R"("file": "logo.png")"},
    };
    auto laidOut = std::async(std::launch::async, [&] { return run(imagesTemplate(items)); });
    if (laidOut.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Let the stuck open go, so the test ends, and fail.
        const int fd = ::open((work / "pipe.png").c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        laidOut.wait();
        FAIL() << "the run waited on the FIFO";
    }
    const Document doc = laidOut.get();
    EXPECT_EQ(shown(doc, items.size()), (QStringList{"#ERR", "#ERR", "image"}));
    EXPECT_TRUE(errorNames(doc, "fifo"));
    EXPECT_TRUE(errorNames(doc, "big"));
    EXPECT_TRUE(doc.errors.join("\n").contains("not a regular file")) << doc.errors.join("\n").toStdString();

    QByteArray data;
    QString why;
    for (const char* device : {"/dev/zero", "/dev/null", "/dev/tty"}) {
        EXPECT_FALSE(readImageFile(device, kMaxImageFileBytes, &data, &why)) << device;
        EXPECT_TRUE(why.contains("not a regular file") || why.contains("cannot read")) << why.toStdString();
    }
}

TEST_F(ReportImages, AnImageThatCannotBeDecodedPrintsTheMarkerFromAFileOrABlob)
{
    const QByteArray good = pngOf(20, 10);
    writeFile(work / "junk.png", "this is no image");
    writeFile(work / "cut.png", good.left(good.size() / 2));
    writeFile(work / "empty.png", QByteArray());
    writeFile(work / "huge.png", pngClaiming(30000, 30000));
    row.columns << "Junk" << "Huge" << "Good";
    row.rows[0] << QByteArray("\x89PNG\r\n\x1a\n broken", 16) << pngClaiming(40000, 40000) << good;
    const QList<QPair<QByteArray, QByteArray>> items = {
        {"junk file", R"("file": "junk.png")"},
        {"cut file", R"("file": "cut.png")"},
        {"empty file", R"("file": "empty.png")"},
        {"huge file", R"("file": "huge.png")"},
        {"junk blob", R"("field": "Junk")"},
        {"huge blob", R"("field": "Huge")"},
        {"good blob", R"("field": "Good")"},
        {"no blob", R"("field": "Logo")"},
    };
    const Document doc = run(imagesTemplate(items));
    EXPECT_EQ(shown(doc, items.size()), (QStringList{"#ERR", "#ERR", "#ERR", "#ERR", "#ERR", "#ERR", "image", ""}));
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(errorNames(doc, QString::fromUtf8(items[i].first))) << items[i].first.toStdString() << "\n"
                                                                       << doc.errors.join("\n").toStdString();
    EXPECT_TRUE(doc.errors.join("\n").contains("30000 x 30000")) << doc.errors.join("\n").toStdString();
}

} // namespace
