#pragma once
// The images of a report: files a template names, read only inside the
// working folder, and image bytes (files and blob columns) decoded within
// bounds. Templates and datasets are outside input: a path may not leave
// the folder, a file may not be a FIFO or a device (never opened to wait on
// it), and no image may make the program hold more than its bound.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace report {

// The largest image file read, and the most the pixels of one decoded
// image may take.
constexpr qint64 kMaxImageFileBytes = qint64(16) << 20;
constexpr qint64 kMaxImagePixelBytes = qint64(64) << 20;

// The folder templates' file names are relative to: the program's working
// folder. Empty (the default): the current folder when an image is read.
void setImageFolder(const QString& folder);
QString imageFolder();

// The file a template names, inside folder: a relative name without "..",
// whose real path (symbolic links followed) stays in the folder. Empty, with
// the reason, otherwise.
QString resolveImagePath(const QString& name, const QString& folder, QString* why);

// The bytes of a regular file of at most maxBytes; false with the reason for
// anything else (a FIFO or a device is refused without waiting on it).
bool readImageFile(const QString& path, qint64 maxBytes, QByteArray* data, QString* why);

// The image the bytes hold when its pixels take at most maxPixelBytes; a
// null image with the reason for bytes that do not decode or are too large.
QImage decodeImage(const QByteArray& data, qint64 maxPixelBytes, QString* why);

// A template's file name to its image: resolve, read, decode.
QImage loadTemplateImage(const QString& name, qint64 maxPixelBytes, QString* why);

} // namespace report
