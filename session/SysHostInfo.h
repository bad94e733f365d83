#pragma once
// Workstation values: computer name and the program's version; the
// process's own core-dump setting.

#include <QString>

// The computer name, cut to its first 20 characters.
QString GetPCName();
// "major.minor.release" of the build, minor and release padded to two digits.
QString GetEXEVersion();
// The same rule for any version text "a.b.c[.d]"; "" when it does not read.
QString sg_FormatFileVersion(const QString& version);

// No core file for this process, and no other process of the user may read
// its memory: it holds database passwords. True when both took.
bool sg_DisableCoreDumps();

// Files and folders this process creates are its user's alone (0600 and
// 0700): the settings file, the databases with their journals, PDFs,
// exports, logs, SQL texts and the session file hold passwords and
// customer data. A file that exists keeps its mode.
void sg_KeepFilesPrivate();
