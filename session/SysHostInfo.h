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
