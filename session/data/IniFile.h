#pragma once
// An INI file read and written the way the program's settings and session
// files are: sections and keys found without regard to case, values kept as
// written, a write updating the file at once.

#include <QString>
#include <QStringList>

class TIniFile {
public:
    explicit TIniFile(QString fileName) : fileName_(std::move(fileName)) {}

    bool exists() const;
    QString ReadString(const QString& section, const QString& key, const QString& def = QString()) const;
    // Creates the file and the section when missing; false when it cannot be
    // written. A value stays on its one line: its carriage returns and line
    // feeds are written as the two characters "\r" and "\n" (it is read
    // back that way). A section or key holding a line break is refused.
    bool WriteString(const QString& section, const QString& key, const QString& value);

private:
    QStringList lines() const;
    QString fileName_;
};
