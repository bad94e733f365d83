#pragma once
// Opening a file with the program the desktop associates with it (the
// "open" verb). Tests replace the opener to see what would be opened.

#include <QString>

#include <functional>

// Answers true when the file was handed to a program.
using ShellOpener = std::function<bool(const QString& path)>;

// Replaces how files are opened; an empty opener restores the desktop's.
void sg_SetShellOpener(ShellOpener opener);
bool sg_ShellOpen(const QString& path);
// Opens a file the program has just written; when no program can open it,
// tells the user where the file was written.
bool sg_ShellOpenWritten(const QString& path);
// Opens a folder; when no program can open it, tells the user where it is.
bool sg_ShellOpenFolder(const QString& folder);
