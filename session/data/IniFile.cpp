#include "session/data/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

bool TIniFile::exists() const
{
    return QFileInfo(fileName_).isFile();
}

QStringList TIniFile::lines() const
{
    QFile f(fileName_);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text.split(QLatin1Char('\n'));
}

namespace {
bool isSection(const QString& line, QString* name)
{
    QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}
} // namespace

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    bool inSection = false;
    for (const QString& raw : lines()) {
        QString name;
        if (isSection(raw, &name)) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        int eq = raw.indexOf(QLatin1Char('='));
        if (eq <= 0 || raw.trimmed().startsWith(QLatin1Char(';')))
            continue;
        if (raw.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            QString v = raw.mid(eq + 1);
            while (v.endsWith(QLatin1Char('\r')))
                v.chop(1);
            return v.trimmed();
        }
    }
    return def;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& rawValue)
{
    // A line break would end the line and let the rest of the text start a
    // key or a section of its own.
    const auto hasBreak = [](const QString& t) { return t.contains(QLatin1Char('\r')) || t.contains(QLatin1Char('\n')); };
    if (hasBreak(section) || hasBreak(key))
        return false;
    QString value = rawValue;
    value.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    QStringList ls = exists() ? lines() : QStringList();
    while (!ls.isEmpty() && ls.last().trimmed().isEmpty())
        ls.removeLast();
    int sectionAt = -1, insertAt = -1;
    for (int i = 0; i < ls.size(); ++i) {
        QString name;
        if (isSection(ls[i], &name)) {
            if (sectionAt >= 0 && insertAt < 0)
                insertAt = i;
            if (name.compare(section, Qt::CaseInsensitive) == 0)
                sectionAt = i;
            continue;
        }
        if (sectionAt < 0 || insertAt >= 0)
            continue;
        int eq = ls[i].indexOf(QLatin1Char('='));
        if (eq > 0 && ls[i].left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            ls[i] = key + QLatin1Char('=') + value;
            insertAt = -2; // replaced
            break;
        }
    }
    if (sectionAt < 0) {
        if (!ls.isEmpty())
            ls << QString();
        ls << QLatin1Char('[') + section + QLatin1Char(']') << key + QLatin1Char('=') + value;
    } else if (insertAt != -2) {
        if (insertAt < 0)
            insertAt = ls.size();
        // Keep a blank line before the next section.
        while (insertAt > sectionAt + 1 && ls[insertAt - 1].trimmed().isEmpty())
            --insertAt;
        ls.insert(insertAt, key + QLatin1Char('=') + value);
    }
    QSaveFile f(fileName_);
    // Unbuffered, the write checked: QSaveFile would put a cut file in place.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered))
        return false;
    const QByteArray bytes = (ls.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (f.write(bytes) != bytes.size())
        f.cancelWriting();
    return f.commit();
}
