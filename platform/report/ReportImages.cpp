#include "ReportImages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace report {

namespace {

QMutex folderLock;
QString folderSetting;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

void setImageFolder(const QString& folder)
{
    QMutexLocker lock(&folderLock);
    folderSetting = folder;
}

QString imageFolder()
{
    QMutexLocker lock(&folderLock);
    return folderSetting.isEmpty() ? QDir::currentPath() : folderSetting;
}

QString resolveImagePath(const QString& name, const QString& folder, QString* why)
{
    auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return QString();
    };
    if (name.isEmpty())
        return refuse(QStringLiteral("no file name"));
    if (name.contains(QChar(0)))
        return refuse(QStringLiteral("the file name holds a NUL character"));
    if (name.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(name))
        return refuse(QStringLiteral("an absolute path is not allowed (\"%1\"); name a file in the working folder").arg(name));
    for (const QString& part : name.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return refuse(QStringLiteral("\"..\" is not allowed (\"%1\"); name a file in the working folder").arg(name));
    const QString base = QFileInfo(folder).canonicalFilePath();
    if (base.isEmpty())
        return refuse(QStringLiteral("the working folder %1 is not there").arg(folder));
    const QString real = QFileInfo(base + QLatin1Char('/') + name).canonicalFilePath();
    if (real.isEmpty())
        return refuse(QStringLiteral("not found: %1").arg(name));
    const QString inside = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (!real.startsWith(inside))
        return refuse(QStringLiteral("\"%1\" leads out of the working folder").arg(name));
    return real;
}

bool readImageFile(const QString& path, qint64 maxBytes, QByteArray* data, QString* why)
{
    auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QByteArray native = QFile::encodeName(path);
    struct stat before {};
    if (::stat(native.constData(), &before) != 0)
        return refuse(QStringLiteral("cannot read %1: %2").arg(path, systemReason(errno)));
    // Not even opened otherwise: opening a FIFO waits for a writer, a device may act.
    if (!S_ISREG(before.st_mode))
        return refuse(QStringLiteral("%1 is not a regular file").arg(path));
    if (before.st_size > maxBytes)
        return refuse(QStringLiteral("%1 is larger than %2 MB").arg(path).arg(maxBytes >> 20));
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return refuse(QStringLiteral("cannot read %1: %2").arg(path, systemReason(errno)));
    struct stat opened {};
    // What was opened is what was looked at (not swapped in between).
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
        opened.st_ino != before.st_ino) {
        ::close(fd);
        return refuse(QStringLiteral("%1 is not a regular file").arg(path));
    }
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(std::min<qint64>(opened.st_size, maxBytes)) + 1);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return refuse(QStringLiteral("cannot read %1: %2").arg(path, systemReason(e)));
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got > maxBytes)
        return refuse(QStringLiteral("%1 is larger than %2 MB").arg(path).arg(maxBytes >> 20));
    bytes.resize(got);
    *data = std::move(bytes);
    return true;
}

QImage decodeImage(const QByteArray& data, qint64 maxPixelBytes, QString* why)
{
    auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return QImage();
    };
    QByteArray copy = data; // shared, not copied
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Four bytes a pixel: what a decoded image takes at most.
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > maxPixelBytes)
        return refuse(QStringLiteral("the image is too large (%1 x %2 pixels)").arg(size.width()).arg(size.height()));
    reader.setAllocationLimit(static_cast<int>(std::max<qint64>(1, maxPixelBytes >> 20)));
    QImage img = reader.read();
    if (img.isNull())
        return refuse(QStringLiteral("the image cannot be read: ") + reader.errorString());
    if (img.sizeInBytes() > maxPixelBytes)
        return refuse(QStringLiteral("the image is too large (%1 x %2 pixels)").arg(img.width()).arg(img.height()));
    return img;
}

QImage loadTemplateImage(const QString& name, qint64 maxPixelBytes, QString* why)
{
    const QString path = resolveImagePath(name, imageFolder(), why);
    if (path.isEmpty())
        return {};
    QByteArray bytes;
    if (!readImageFile(path, kMaxImageFileBytes, &bytes, why))
        return {};
    return decodeImage(bytes, maxPixelBytes, why);
}

} // namespace report
